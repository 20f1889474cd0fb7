/*
 * Pairs the rows of two loads within one step by position and records the pairs as swaps, or gives
 * a reason why they cannot be paired. plan only reads the rows; applyTo later carries the swaps
 * out on a list in the same order.
 */
#include "loadrenum/StepExchange.h"

#include <utility>

namespace korvix::loadrenum {
namespace {

bool samePlace(const LoadRow& a, const LoadRow& b)
{
    return a.page == b.page && a.place == b.place;
}

QString where(const LoadRow& row)
{
    return QStringLiteral("page %1, place %2").arg(row.page).arg(row.place);
}

}  // namespace

StepExchange StepExchange::plan(int step, const std::vector<LoadRow>& rows, int oldLoad, int newLoad)
{
    StepExchange result;
    result.step = step;
    const int count = int(rows.size());
    // Pairs found at earlier places of the step are dropped too, so a refused plan holds no swaps.
    const auto refuse = [&](const QString& why) {
        result.swaps.clear();
        result.unpairedRows.clear();
        result.refusal = QStringLiteral("Load %1 and load %2 cannot be exchanged in step %3: %4. "
                                        "Nothing was changed.")
                             .arg(oldLoad).arg(newLoad).arg(step).arg(why);
        return result;
    };

    // run is the number of old-load rows directly before k. It ignores the place; the checks on
    // each pair below compare that.
    int run = 0;
    int k = 0;
    while (k < count) {
        if (rows[k].loadNo == oldLoad) {
            ++run;
            ++k;
            continue;
        }
        if (run == 0) {
            ++k;
            continue;
        }
        // Assumes the loads from old to new have equally many rows. With loads 1 to 4 of two rows
        // each, exchanging 2 and 4 gives run 2, k 4, start 2 and distance 4, so rows 2 and 3 pair
        // with 6 and 7.
        const int distance = run * (newLoad - oldLoad);
        const int start = k - run;
        // Tests the last partner's position first, so the loop below cannot index past the end.
        if (k - 1 + distance >= count)
            return refuse(QStringLiteral("the rows of load %1 at %2 have no partner rows "
                                         "(they would lie beyond the step's last row)")
                              .arg(oldLoad).arg(where(rows[start])));
        for (int j = start; j < k; ++j) {
            const LoadRow& partner = rows[j + distance];
            if (partner.loadNo != newLoad || !samePlace(partner, rows[j]))
                return refuse(QStringLiteral("the rows of load %1 at %2 are not followed by "
                                             "the same number of rows of load %3 at that place")
                                  .arg(oldLoad).arg(where(rows[j])).arg(newLoad));
        }
        // The partner run must be exactly as long as the run of the old load.
        const int before = start + distance - 1;
        // For neighbouring loads, before is k - 1, a row of the old run itself, hence the test
        // against k. Rows of loads 1, 2, 2 are refused through after: it is 2, and that row is
        // load 2 as well.
        const int after = k + distance;
        const bool longerBefore = before >= k && rows[before].loadNo == newLoad
                                  && samePlace(rows[before], rows[start]);
        const bool longerAfter = after < count && rows[after].loadNo == newLoad
                                 && samePlace(rows[after], rows[k - 1]);
        if (longerBefore || longerAfter)
            return refuse(QStringLiteral("load %1 has %2 rows at %3 but load %4 has more")
                              .arg(oldLoad).arg(run).arg(where(rows[start])).arg(newLoad));
        for (int j = start; j < k; ++j)
            result.swaps.push_back({j, j + distance});
        // Continues behind the partner run, so no row enters two swaps.
        k += distance;
        run = 0;
    }
    // Old-load rows that end the step never reach the pairing above. They are listed without a
    // refusal: with 10 rows and run 2, rows 8 and 9.
    for (int j = count - run; j < count; ++j)
        result.unpairedRows.push_back(j);
    return result;
}

// Page, place and load number stay put. No row is in two swaps, so their order does not matter,
// and applying them twice restores the rows.
void StepExchange::applyTo(std::vector<LoadRow>& rows) const
{
    for (const Swap& swap : swaps) {
        std::swap(rows[swap.first].name, rows[swap.second].name);
        std::swap(rows[swap.first].value, rows[swap.second].value);
    }
}

}  // namespace korvix::loadrenum
