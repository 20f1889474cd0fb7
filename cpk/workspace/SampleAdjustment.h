#pragma once

#include "cpk/workspace/CpkWorkspace.h"

#include <functional>

namespace korvix {

// Adjust: moves the samples of failing items toward the Cpk limit, in the
// result grid only (nothing is written to a file). Per item column, up to
// 100 steps while its Cpk fails the limit: a lone sample at either
// end of the histogram is replaced by the mean; then, if the Cpk still
// fails, the extreme sample on the side away from the limits' centre moves
// a random part of the way toward the average of the k samples at the other
// end (k = step + 5). Every changed cell turns yellow and the column is
// re-evaluated. Acts only while a column of the grid fails; the label then
// tells every column's verdict.
class SampleAdjustment {
public:
    static constexpr int kMaxSteps = 100;
    // Uniform in [0, 1).
    using Random = std::function<float()>;

    // `random` defaults to a generator seeded from the clock.
    explicit SampleAdjustment(CpkWorkspace& workspace, Random random = {});

    // Every item column when `allItems`, else `currentColumn` alone. Returns
    // the number of sample cells changed. A fault (a Cpk or sample cell that
    // is no number, no samples) is shown in a plain box and ends the
    // adjustment; the changes made so far stay.
    int AdjustSamples(bool allItems, int currentColumn);

private:
    // What one step of an item's adjustment leaves to do.
    enum class StepOutcome {
        ItemPasses,       // its shown Cpk meets the limit: the item is done
        TakeAnotherStep,  // it may still fail: step again, up to kMaxSteps
        EndAdjustment,    // a limit cell is empty: no further item is adjusted
    };
    StepOutcome adjustStep(int col, int stepNumber, double limit);
    void replace(int col, int position, double value);

    CpkWorkspace& m_ws;
    Random m_random;
    std::vector<std::pair<int, int>> m_changed;  // (row, col) of every cell changed, once
};

}  // namespace korvix
