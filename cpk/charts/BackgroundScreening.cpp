#include "cpk/charts/BackgroundScreening.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace korvix {
namespace {

// What a piece of work hands back to the thread that started it.
struct Outcome {
    std::shared_ptr<const CapabilityScreening> screening;  // null when dropped or failed
    QString fault;                                         // why it failed
};

Outcome screen(const ScreeningWork& work, const std::atomic<bool>& dropped)
{
    try {
        std::optional<CapabilityScreening> screening = work.analyse(dropped);
        if (!screening)
            return {};
        return {std::make_shared<const CapabilityScreening>(std::move(*screening)), {}};
    } catch (const std::exception& e) {
        return {nullptr, QStringLiteral("The items could not be analysed: %1").arg(QString::fromLocal8Bit(e.what()))};
    }
}

}  // namespace

BackgroundScreening::BackgroundScreening(QObject* parent) : QObject(parent) {}

QThreadPool& BackgroundScreening::pool()
{
    // The application's: its end waits for work still under way.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("screeningPool"));
        pool->setMaxThreadCount(1);  // one screening is wanted at a time; dropped ones end at their next item
    }
    return *pool;
}

BackgroundScreening::~BackgroundScreening()
{
    drop();
}

void BackgroundScreening::start(ScreeningWork work)
{
    drop();
    const quint64 generation = ++m_generation;
    m_pending = true;
    m_dropped = std::make_shared<std::atomic<bool>>(false);
    // The work owns its input and its flag: nothing of this object is
    // touched on the pool's thread, so it may go away meanwhile.
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation || !m_pending)
            return;
        const Outcome outcome = watcher->result();
        m_pending = false;
        if (outcome.screening)
            emit finished(outcome.screening);
        else
            emit failed(outcome.fault);
    });
    watcher->setFuture(QtConcurrent::run(&pool(),
        [work = std::move(work), dropped = m_dropped] { return screen(work, *dropped); }));
}

void BackgroundScreening::startReading(ScreeningWork work, const GridModel& grid, int lastHeaderRow)
{
    drop();
    m_pending = true;
    readSlice(std::make_shared<ScreeningWork>(std::move(work)), grid, lastHeaderRow, 0);
}

void BackgroundScreening::readSlice(std::shared_ptr<ScreeningWork> work, const GridModel& grid, int lastHeaderRow,
                                    int from)
{
    constexpr int kColumnsPerSlice = 200;  // well below a millisecond
    // Queued: each slice waits for the events posted before it, the next
    // one is posted after them.
    QMetaObject::invokeMethod(
        this,
        [this, work = std::move(work), &grid, lastHeaderRow, from, generation = m_generation] {
            if (generation != m_generation || !m_pending)
                return;
            const int to = from + kColumnsPerSlice;
            for (ItemColumn& c : ReadItemColumns(grid, lastHeaderRow, from, to))
                work->columns.push_back(std::move(c));
            if (to < grid.cols())
                readSlice(work, grid, lastHeaderRow, to);
            else
                start(std::move(*work));
        },
        Qt::QueuedConnection);
}

void BackgroundScreening::drop()
{
    if (m_dropped)
        m_dropped->store(true, std::memory_order_relaxed);
    m_dropped.reset();
    m_pending = false;
    ++m_generation;
}

}  // namespace korvix
