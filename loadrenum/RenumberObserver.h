#pragma once

namespace korvix::loadrenum {

// What a renumbering tells its window besides messages (which go through the
// dialog seam): when its action buttons must be disabled.
class RenumberObserver {
public:
    virtual ~RenumberObserver() = default;
    virtual void setRunning(bool running) = 0;
};

}  // namespace korvix::loadrenum
