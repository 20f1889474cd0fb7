#pragma once

#include <QThread>
#include <QtGlobal>

class QObject;
class QTcpServer;

namespace korvix::test {

// Forwards every connection to a free port of 127.0.0.1 on to `targetPort`
// there, so a test can switch a station off under a share mounted through
// it. It runs on a thread of its own: the code under test blocks its thread
// reading a share folder whose answers pass through here.
class TcpRelay {
public:
    explicit TcpRelay(quint16 targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    quint16 port() const { return listening; }  // 0 when it could not listen
    // Closes the port and every forwarded connection: the station looks
    // switched off, and connecting again is refused.
    void stop();

private:
    void onNewConnection();

    QThread thread;
    QObject* home = nullptr;  // lives on `thread`, parent of the server and the sockets
    QTcpServer* server = nullptr;
    quint16 target;
    quint16 listening = 0;
};

}  // namespace korvix::test
