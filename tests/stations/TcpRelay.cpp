#include "TcpRelay.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace korvix::test {
namespace {

void forward(QTcpSocket* from, QTcpSocket* to)
{
    const auto pass = [from, to] {
        if (from->bytesAvailable() > 0)
            to->write(from->readAll());
    };
    QObject::connect(from, &QTcpSocket::readyRead, to, pass);
    QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
    pass();  // what came before the other side was connected
}

}  // namespace

TcpRelay::TcpRelay(quint16 targetPort) : target(targetPort)
{
    home = new QObject;
    home->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        home,
        [this] {
            server = new QTcpServer(home);
            QObject::connect(server, &QTcpServer::newConnection, home, [this] { onNewConnection(); });
            if (server->listen(QHostAddress::LocalHost))
                listening = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

TcpRelay::~TcpRelay()
{
    stop();
    thread.quit();
    thread.wait();
    delete home;  // its thread has ended: no event of it runs any more
}

void TcpRelay::onNewConnection()
{
    while (QTcpSocket* client = server->nextPendingConnection()) {
        client->setParent(home);
        auto* upstream = new QTcpSocket(home);
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
            forward(client, upstream);
            forward(upstream, client);
        });
        // A server that closes its end is passed on by `forward`; one that
        // cannot be reached closes the client's connection at once.
        QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                client->abort();
        });
        upstream->connectToHost(QHostAddress::LocalHost, target);
    }
}

void TcpRelay::stop()
{
    QMetaObject::invokeMethod(
        home,
        [this] {
            server->close();
            for (QTcpSocket* socket : home->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
                socket->abort();
                socket->deleteLater();
            }
        },
        Qt::BlockingQueuedConnection);
}

}  // namespace korvix::test
