#pragma once

#include "app/RunObserver.h"

namespace korvix {

// Keeps a job's buttons disabled for its whole length, however it ends.
// A null observer (the command line) is allowed.
class RunningScope {
public:
    explicit RunningScope(RunObserver* observer) : m_observer(observer)
    {
        if (m_observer)
            m_observer->setRunning(true);
    }
    ~RunningScope()
    {
        if (m_observer)
            m_observer->setRunning(false);
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    RunObserver* m_observer;
};

}  // namespace korvix
