#pragma once

#include "cpk/grid/GridModel.h"

#include <QString>

namespace korvix {

// The verdict rule of the result grid: a Cpk passes only when it is strictly
// above the limit (1.33 against 1.33 fails). The colours, the Information
// label, the adjustment and the command all judge the Cpk as computed, kept
// beside the three-decimal text, so that they never disagree.
constexpr bool FailsCpkLimit(double cpk, double limit)
{
    return !(cpk > limit);
}

enum class CpkVerdict {
    None,    // no computed column
    Passed,  // every computed column passes
    Failed,  // at least one column fails
};

// The verdict of the item columns 1 .. cols-1 whose Cpk cell (row `cpkRow`)
// holds a text; a Cpk cell that is no number cannot pass.
CpkVerdict GridVerdict(const GridModel& grid, int cpkRow, double limit);

// "Cpk OK", "Cpk Failed", or empty for no computed column.
QString VerdictText(CpkVerdict verdict);

}  // namespace korvix
