#include "app/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

namespace korvix {

void pumpEvents()
{
    // Every 10 ms at most: often enough for a responsive window, rare enough
    // that a loop over millions of cells spends almost nothing here.
    constexpr qint64 kIntervalMs = 10;
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < kIntervalMs)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    sinceLast.start();
}

void runPumpingEvents(const std::function<void()>& work)
{
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    std::exception_ptr fault;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &fault] {
        try {
            work();
        } catch (...) {
            fault = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued to this thread: also when the work ends before the loop starts.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    thread->wait();
    if (fault)
        std::rethrow_exception(fault);
}

}  // namespace korvix
