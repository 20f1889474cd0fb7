#pragma once

namespace korvix {

// The one function of type `Function` installed in a seam (nullptr until
// one is): what the core calls there is given by whoever wires the process.
// Only the seam's own source file names it, so that the slot lives in the
// module that holds the seam.
template <typename Function>
Function& installedFunction()
{
    static Function function = nullptr;
    return function;
}

}  // namespace korvix
