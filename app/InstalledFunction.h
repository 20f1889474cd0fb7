#pragma once

#include <atomic>

namespace korvix {

// The one function of type `Function` installed in a seam (nullptr until
// one is): what the core calls there is given by whoever wires the process.
// Only the seam's own source file names it, so that the slot lives in the
// module that holds the seam. Atomic: a loader installs its module's
// function on first use, which may be on several threads at once (station
// readers reaching the shares module).
template <typename Function>
std::atomic<Function>& installedFunction()
{
    static std::atomic<Function> function = nullptr;
    return function;
}

}  // namespace korvix
