#include "cpk/charts/BackgroundScreening.h"

#include <QFutureWatcher>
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
    watcher->setFuture(QtConcurrent::run(
        [work = std::move(work), dropped = m_dropped] { return screen(work, *dropped); }));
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
