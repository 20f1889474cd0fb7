#pragma once

#include <functional>

namespace korvix {

// Lets the user interface process pending events during long operations.
// Throttled: it calls the event loop at most every few milliseconds, so a
// loop may call it after every row or cell at negligible cost.
void pumpEvents();

// Runs `work` on a thread of its own while this thread processes events,
// and returns when it is done; what it throws is thrown here. For a step
// that cannot pump events itself (a system call that lists a large folder,
// a wait for another process's lock). `work` must not touch what the
// events may change meanwhile.
void runPumpingEvents(const std::function<void()>& work);

}  // namespace korvix
