#pragma once

namespace korvix {

// Lets the user interface process pending events during long operations.
// Throttled: it calls the event loop at most every few milliseconds, so a
// loop may call it after every row or cell at negligible cost.
void pumpEvents();

}  // namespace korvix
