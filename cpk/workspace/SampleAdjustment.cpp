/*
 * Works on one grid column at a time: AdjustSamples picks the columns and counts the steps,
 * adjustStep makes one step, and replace writes one cell and records it in m_changed. Each step
 * reads the Cpk, limits and samples from the cells again into the workspace's shared window state,
 * so it sees earlier changes as the text shown. Within a step a changed sample must be in both the
 * grid and the state before ReevaluateColumn runs. Failing steps leave painting off, and
 * AdjustSamples turns it on again.
 */
#include "cpk/workspace/SampleAdjustment.h"

#include "app/Dialogs.h"
#include "app/EventPump.h"
#include "cpk/grid/NumberText.h"
#include "cpk/run/Capability.h"
#include "cpk/run/SpecLimits.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace korvix {
namespace {

SampleAdjustment::Random clockRandom()
{
    // The engine is held by a shared pointer because copying a std::function copies its target:
    // all copies then draw from one sequence instead of repeating the same numbers.
    auto engine = std::make_shared<std::mt19937>(std::uint32_t(QDateTime::currentMSecsSinceEpoch()));
    return [engine] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(*engine); };
}

}  // namespace

SampleAdjustment::SampleAdjustment(CpkWorkspace& workspace, Random random)
    : m_ws(workspace), m_random(random ? std::move(random) : clockRandom())
{
}

int SampleAdjustment::AdjustSamples(bool allItems, int currentColumn)
{
    if (m_ws.gridVerdict() != CpkVerdict::Failed)
        return 0;
    m_changed.clear();
    GridModel& grid = m_ws.dataShow();
    // However it ends, the label tells every column's verdict.
    struct VerdictAtEnd {
        CpkWorkspace& ws;
        ~VerdictAtEnd()
        {
            // An exception leaving a destructor would end the program, so a failure to show the
            // verdict is dropped.
            try {
                ws.showVerdict();
            } catch (...) {
            }
        }
    } verdictAtEnd{m_ws};
    try {
        const double limit = m_ws.cpkLimit();
        for (int col = 1; col <= grid.cols() - 1; ++col) {
            pumpEvents();
            // For a single item the loop variable is overwritten; the break after the steps ends
            // the loop, as allItems is false.
            if (!allItems)
                col = currentColumn;
            // Checked after pumpEvents, since a handler run there may have changed the grid. With
            // cols() at 5, columns 1 to 4 pass.
            if (col < 1 || col >= grid.cols())
                throw std::out_of_range("Choose a cell of the item to adjust");
            bool endAdjustment = false;
            for (int stepNumber = 1; stepNumber <= kMaxSteps; ++stepNumber) {
                const StepOutcome outcome = adjustStep(col, stepNumber, limit);
                if (outcome == StepOutcome::EndAdjustment)
                    endAdjustment = true;
                if (outcome != StepOutcome::TakeAnotherStep)
                    break;
            }
            if (endAdjustment || !allItems)
                break;
        }
    } catch (const std::exception& e) {
        // A step may have thrown with painting off; it must be on again before the box waits for
        // the user.
        grid.setRedraw(true);
        dialogs().message(QString::fromUtf8(e.what()), MessageIcon::None, MessageButtons::Ok);
        return int(m_changed.size());
    }
    grid.setRedraw(true);
    return int(m_changed.size());
}

void SampleAdjustment::replace(int col, int position, double value)
{
    CpkWindowState& st = m_ws.state();
    GridModel& grid = m_ws.dataShow();
    const int row = st.lastHeaderRow + position;
    // The next step reads this text back as the sample, so the value carries over as fixed3 wrote
    // it, not in full precision.
    grid.setTextAt(row, col, NumberText::fixed3(value));
    grid.setRow(row);
    grid.setCol(col);
    grid.setCellBackColor(CpkWorkspace::kAdjustedBack);
    if (std::find(m_changed.begin(), m_changed.end(), std::pair{row, col}) == m_changed.end())
        m_changed.emplace_back(row, col);
}

SampleAdjustment::StepOutcome SampleAdjustment::adjustStep(int col, int stepNumber, double limit)
{
    CpkWindowState& st = m_ws.state();
    GridModel& grid = m_ws.dataShow();
    const int g = m_ws.loads().loadCount;
    const int L = st.lastHeaderRow;

    // The Cpk as computed, as the verdict and the colour judge it.
    const double cpk = grid.numberAt(g + 3, col);
    if (!FailsCpkLimit(cpk, limit))
        return StepOutcome::ItemPasses;
    // The second move below tests st.cpk, which still holds this value when no lone sample was
    // replaced.
    st.cpk = cpk;
    grid.setRedraw(false);
    const QString usl = grid.textAt(L - 1, col);
    const QString lsl = grid.textAt(L, col);
    if (usl.isEmpty() || lsl.isEmpty())
        return StepOutcome::EndAdjustment;
    st.upperLimit = SpecLimits::limitText(usl);
    st.lowerLimit = SpecLimits::limitText(lsl);
    if (SpecLimits::bothMissing(st.upperLimit, st.lowerLimit))
        return StepOutcome::TakeAnotherStep;

    // The samples, with the first positions of the largest and the smallest.
    const int n = grid.rows() - L - 1;
    // Samples fill the rows from L + 1 to the last: with 40 rows and L = 9, rows 10 to 39 give n =
    // 30.
    if (n < 1)
        throw std::domain_error("Division by zero: the item has no samples");
    st.statCount = n;
    for (int i = 1; i <= n; ++i)
        st.setSample(i, NumberText::toNumber(grid.textAt(L + i, col)));
    const SampleExtremes extremes = ScanSamples(st);
    const int pMax = extremes.maxPosition, pMin = extremes.minPosition;
    // A working copy (1..n): the histogram counts it, the last move sorts it.
    std::vector<double> working(st.sampleValues.begin(), st.sampleValues.begin() + n + 1);

    // Histogram: K + 1 classes, the first centred on the minimum and the
    // last on the maximum; a sample counts only strictly inside a class.
    const int K = int(std::log10(double(n)) * 3.32 + 1) + 1;
    // For n = 30, log10(n) * 3.32 + 1 is about 5.9, so K = 6 and there are 7 classes. A minimum of
    // 1 and a maximum of 4 give w = 0.5, class 1 from 0.75 to 1.25 and class 7 from 3.75 to 4.25.
    // With all samples equal w is 0 and no sample is counted.
    const double w = (st.sampleMax - st.sampleMin) / K;
    std::vector<int> count(std::size_t(K) + 2, 0);
    for (int j = 1; j <= K + 1; ++j) {
        const double from = st.sampleMin + (j - 1.5) * w;
        const double to = st.sampleMin + (j - 0.5) * w;
        for (int i = 1; i <= n; ++i)
            if (working[std::size_t(i)] > from && working[std::size_t(i)] < to)
                ++count[std::size_t(j)];
    }
    const auto classes = [&](int a, int b, int d) {
        int total = 0;
        for (const int j : {a, b, d})
            if (j >= 1 && j <= K + 1)
                total += count[std::size_t(j)];
        return total;
    };
    const auto reevaluate = [&] {
        st.editColumn = col;
        st.editRow = L + 1;
        m_ws.ReevaluateColumn();
    };

    // A lone sample at either end of the histogram becomes the mean.
    bool replaced = false;
    // Taken before any replacement, so both ends get the same mean.
    const double mean = st.sampleMean;
    const auto toMean = [&](int position) {
        st.sampleValues[std::size_t(position)] = mean;
        working[std::size_t(position)] = mean;
        replace(col, position, mean);
        replaced = true;
        grid.setRedraw(true);  // shown at once
        grid.setRedraw(false);
    };
    if (classes(1, 2, 3) < 2)
        toMean(pMin);
    if (classes(K - 1, K, K + 1) < 2)
        toMean(pMax);
    if (replaced) {
        double total = 0;
        for (int i = 1; i <= n; ++i)
            total += st.sampleValues[std::size_t(i)];
        // The mean changes with the replaced samples and is renewed before the re-evaluation.
        st.sampleMean = total / n;
        reevaluate();
    }

    if (FailsCpkLimit(st.cpk, limit)) {
        // Sorting loses the link between position and row, so it comes after toMean;
        // st.sampleValues keeps the row order that p refers to.
        std::sort(working.begin() + 1, working.end());
        const bool bothLimits = SpecLimits::hasLimit(st.upperLimit) && SpecLimits::hasLimit(st.lowerLimit);
        // When up, the smallest sample is raised, otherwise the largest is lowered. Limits of 0
        // and 10 have their centre at 5, so a mean of 4 gives up; a lone upper limit also gives
        // up, a lone lower limit down.
        const bool up = !SpecLimits::hasLimit(st.lowerLimit)
                        || (bothLimits
                            && (NumberText::toNumber(st.upperLimit) + NumberText::toNumber(st.lowerLimit)) / 2
                                   >= st.sampleMean);
        int p = 0;
        double best = up ? 1000000.0 : -100000.0;
        for (int i = 1; i <= n; ++i) {
            const double v = st.sampleValues[std::size_t(i)];
            if (up ? v < best : v > best) {
                best = v;
                p = i;
            }
        }
        // p is still 0 when no sample is below 1000000 (up) or above -100000 (down); position 0 is
        // no sample.
        if (p == 0)
            p = pMax;
        // Step 1 averages 6 samples, step 2 averages 7; with n = 30 the cap is reached at step 25,
        // and the average is then that of all samples.
        const int k = std::min(stepNumber + 5, n);
        double a = 0;
        for (int i = 0; i < k; ++i)
            a += up ? working[std::size_t(n - i)] : working[std::size_t(i + 1)];
        a /= k;
        const double from = st.sampleValues[std::size_t(p)];
        // From 2 toward an average of 6, a draw of 0.5 gives 4.
        const double v = from + (a - from) * double(m_random());
        replace(col, p, v);
        st.sampleValues[std::size_t(p)] = v;
        reevaluate();
    }
    // Returned even if the Cpk now passes: the check at the top of the next step finds that out.
    return StepOutcome::TakeAnotherStep;
}

}  // namespace korvix
