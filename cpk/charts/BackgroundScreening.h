#pragma once

#include "cpk/charts/ScreeningWork.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace korvix {

// Screens a result grid on the thread pool, so that the event loop goes on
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
    // Drops the work under way, if any.
    void drop();
    // Whether work was started and has not reported or been dropped.
    bool pending() const { return m_pending; }

signals:
    // The screening of the work started last.
    void finished(std::shared_ptr<const CapabilityScreening> screening);
    // The work started last failed; `why` says so in the user's words.
    void failed(const QString& why);

private:
    quint64 m_generation = 0;  // of the work started last
    bool m_pending = false;
    std::shared_ptr<std::atomic<bool>> m_dropped;  // the flag of the work started last
};

}  // namespace korvix
