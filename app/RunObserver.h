#pragma once

namespace korvix {

// What a job that rewrites a program tells its window besides messages
// (which go through the dialog seam): when its action buttons must be
// disabled.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void setRunning(bool running) = 0;
};

}  // namespace korvix
