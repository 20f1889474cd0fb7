#pragma once

#include "cpk/charts/ScreeningWork.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThreadPool;

namespace korvix {

// Screens a result grid on a thread pool of its own, so that the event loop goes on
// while about two thousand items are analysed. Only the work started last
// reports: a result of earlier work (a grid since changed by a run, an edit
// or an adjustment) is dropped. Destroying it mid-analysis is safe: the
// work shares nothing with it but a flag that asks it to stop.
class BackgroundScreening : public QObject {
    Q_OBJECT
public:
    explicit BackgroundScreening(QObject* parent = nullptr);
    ~BackgroundScreening() override;

    // Starts `work`; the work under way, if any, is dropped.
    void start(ScreeningWork work);
    // The same with the item columns of `grid` (laid out with
    // `lastHeaderRow`) added to `work`, read a slice at a time between this
    // thread's events: reading two thousand of them takes a few
    // milliseconds, which the stretch that ends a run need not add. Pending
    // from now on. The grid must outlive the reading, and every change of
    // it must start or drop a screening (which ends the reading).
    void startReading(ScreeningWork work, const GridModel& grid, int lastHeaderRow);
    // Drops the work under way, if any.
    void drop();
    // Whether work was started (or is to be read) and has not reported or
    // been dropped.
    bool pending() const { return m_pending; }

    // The pool the work runs on: one thread of its own. Not Qt's global
    // pool, on which painting waits for its helpers: with one processor
    // that pool has one thread, and painting would wait for the analysis.
    static QThreadPool& pool();

signals:
    // The screening of the work started last.
    void finished(std::shared_ptr<const CapabilityScreening> screening);
    // The work started last failed; `why` says so in the user's words.
    void failed(const QString& why);

private:
    void readSlice(std::shared_ptr<ScreeningWork> work, const GridModel& grid, int lastHeaderRow, int from);

    quint64 m_generation = 0;  // of the work started last
    bool m_pending = false;
    std::shared_ptr<std::atomic<bool>> m_dropped;  // the flag of the work started last
};

}  // namespace korvix
