#pragma once

namespace korvix::combine {

// What a combining tells its window besides messages (which go through the
// dialog seam): when "&Run", "&Close Me" and "&Get TP" must be disabled.
class CombineObserver {
public:
    virtual ~CombineObserver() = default;
    virtual void setRunning(bool running) = 0;
};

}  // namespace korvix::combine
