/*
 * Checks how SampleAdjustment moves samples until a column's Cpk reaches the limit, on grids
 * written by hand instead of by a run. The fixture lays out the grid, column() writes one item's
 * name, limits and samples and has the workspace compute its figures, and a test then calls
 * AdjustSamples() and reads back texts, back colours, label and dialogs. The random source is a
 * constant that counts its calls, so results repeat. Columns must be written from left to right,
 * as column() cuts the grid after the one it writes.
 */
#include "ScriptedDialogs.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/NumberText.h"
#include "cpk/workspace/SampleAdjustment.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvix {
namespace {

// A result grid laid out for the default 7 loads, filled column by column
// as a run leaves it, without a test system.
class Adjustment : public testing::Test {
protected:
    void SetUp() override
    {
        // The loads are one shared instance, so a count left by another test would shift the rows;
        // with 7 loads the Cpk row is 10 and the LSL row, kept as L, is 19.
        ElectronicLoads::instance().resetToDefaults();
        controls.sampleSize = QStringLiteral("30");
        ws.LayOutResultGrid();
        L = ws.state().lastHeaderRow;
    }
    // Column `col` with these samples and limit texts, re-evaluated.
    void column(int col, const std::vector<double>& samples, const QString& usl, const QString& lsl)
    {
        GridModel& grid = ws.dataShow();
        grid.setCols(col + 1);  // trimmed to the written columns, as after a run
        grid.setRows(L + int(samples.size()) + 1);
        grid.setTextAt(0, col, QStringLiteral("Vo_1_1_%1").arg(col));
        grid.setTextAt(L - 1, col, usl);
        grid.setTextAt(L, col, lsl);
        // The row above the limits holds their midpoint, so 6 and 4 give 5.000; with one limit
        // there is none and the cell gets an asterisk.
        const bool both = NumberText::isNumber(usl) && NumberText::isNumber(lsl);
        grid.setTextAt(L - 2, col, both ? NumberText::fixed3((usl.toDouble() + lsl.toDouble()) / 2)
                                        : QStringLiteral("*"));
        for (std::size_t i = 0; i < samples.size(); ++i)
            grid.setTextAt(L + 1 + int(i), col, NumberText::plain(samples[i]));
        // ReevaluateColumn() takes no arguments and works on the column being edited, so the edit
        // position has to be set first.
        ws.state().editColumn = col;
        ws.state().editRow = L + 1;
        ws.ReevaluateColumn();
        // Set last, so that a test finding another text knows that AdjustSamples() wrote it.
        controls.info = QStringLiteral("Cpk Failed");
    }
    // Multiplies instead of adding up, so rounding errors do not pile up: 30 values from 5.0 by
    // 0.01 end at 5.29.
    static std::vector<double> evenly(int n, double from, double step)
    {
        std::vector<double> v;
        for (int i = 0; i < n; ++i)
            v.push_back(from + step * i);
        return v;
    }
    bool adjusted(int row, int col)
    {
        return ws.dataShow().cell(row, col).backColor == CpkWorkspace::kAdjustedBack;
    }
    int yellowCells(int col)
    {
        int count = 0;
        for (int r = L + 1; r < ws.dataShow().rows(); ++r)
            count += adjusted(r, col) ? 1 : 0;
        return count;
    }
    double cpkOf(int col) { return NumberText::toNumber(ws.dataShow().textAt(10, col)); }

    test::ScriptedDialogs dialogs;
    CpkValueControls controls;
    CpkWorkspace ws{controls};
    int L = 0;
    int draws = 0;
    // The returned function counts through the fixture's pointer, so draws sums the calls of a
    // whole test.
    SampleAdjustment::Random constant(float r)
    {
        return [this, r] {
            ++draws;
            return r;
        };
    }
};

TEST_F(Adjustment, LoneLowOutlierIsReplacedByTheMean)
{
    std::vector<double> samples = evenly(10, 5.0, 0.01);
    samples[3] = 2.0;
    column(1, samples, QStringLiteral("6"), QStringLiteral("4"));
    ASSERT_LT(cpkOf(1), 1.33);
    // Summed before the adjustment, with the outlier in it: 47.42 over 10 samples, so the fourth
    // sample becomes 4.742, still the lowest but no longer far off.
    double sum = 0;
    for (const double v : samples)
        sum += v;
    SampleAdjustment adjustment(ws, constant(0.5f));
    EXPECT_EQ(adjustment.AdjustSamples(true, 0), 1);
    EXPECT_EQ(ws.dataShow().textAt(L + 4, 1), NumberText::fixed3(sum / 10));
    EXPECT_TRUE(adjusted(L + 4, 1));
    EXPECT_EQ(yellowCells(1), 1);
    EXPECT_EQ(draws, 0);  // the replacement alone passed the limit
    EXPECT_GT(cpkOf(1), 1.33);
    EXPECT_EQ(controls.info, QStringLiteral("Cpk OK"));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(ws.dataShow().redraw());
}

struct OneSided {
    const char* name;
    const char* usl;
    const char* lsl;
    int movedPosition;  // 1: the smallest sample raised; 30: the largest lowered
    int keptPosition;
};

class AdjustmentOneSided : public Adjustment, public testing::WithParamInterface<OneSided> {};

TEST_P(AdjustmentOneSided, MovesTheEndAwayFromTheLimit)
{
    const OneSided& p = GetParam();
    // The mean is 5.145, so a limit at 5.35 or at 4.94 is 0.205 away in both cases and gives the
    // same Cpk, about 0.78. Drawing in the far end narrows the spread.
    column(1, evenly(30, 5.0, 0.01), QString::fromLatin1(p.usl), QString::fromLatin1(p.lsl));
    ASSERT_LT(cpkOf(1), 1.33);
    SampleAdjustment adjustment(ws, constant(0.5f));
    EXPECT_GT(adjustment.AdjustSamples(true, 0), 0);
    EXPECT_TRUE(adjusted(L + p.movedPosition, 1));
    EXPECT_FALSE(adjusted(L + p.keptPosition, 1));
    const double moved = NumberText::toNumber(ws.dataShow().textAt(L + p.movedPosition, 1));
    if (p.movedPosition == 1)
        EXPECT_GT(moved, 5.0);
    else
        EXPECT_LT(moved, 5.29);
}

INSTANTIATE_TEST_SUITE_P(Limits, AdjustmentOneSided,
                         testing::Values(OneSided{"upperOnly", "5.35", "*", 1, 30},
                                         OneSided{"lowerOnly", "*", "4.94", 30, 1}),
                         [](const testing::TestParamInfo<OneSided>& info) { return std::string(info.param.name); });

// The Cpk as computed, kept beside its three decimals, decides as the
// grid's colour does: both columns show 1.330 against the limit 1.33.
struct AtTheLimit {
    const char* name;
    double cpk;
    bool adjusted;
};

class AdjustmentAtTheLimit : public Adjustment, public testing::WithParamInterface<AtTheLimit> {};

TEST_P(AdjustmentAtTheLimit, JudgesTheComputedCpk)
{
    column(1, evenly(30, 5.0, 0.01), QStringLiteral("5.35"), QStringLiteral("*"));
    // Written after column(), whose re-evaluation would replace it. The samples themselves give
    // about 0.78, so the case above the limit stays untouched only if the stored number is what
    // decides.
    ws.dataShow().setTextAt(10, 1, QStringLiteral("1.330"), GetParam().cpk);
    const GridModel before = ws.dataShow();
    SampleAdjustment adjustment(ws, constant(0.5f));
    const int changed = adjustment.AdjustSamples(true, 0);
    EXPECT_EQ(changed > 0, GetParam().adjusted) << changed;
    EXPECT_EQ(draws > 0, GetParam().adjusted) << draws;
    if (!GetParam().adjusted)
        for (int r = 0; r < before.rows(); ++r)
            EXPECT_EQ(ws.dataShow().textAt(r, 1), before.textAt(r, 1)) << r;
}

INSTANTIATE_TEST_SUITE_P(Cpk, AdjustmentAtTheLimit,
                         testing::Values(AtTheLimit{"above", 1.3302, false}, AtTheLimit{"below", 1.3298, true}),
                         [](const testing::TestParamInfo<AtTheLimit>& info) { return std::string(info.param.name); });

TEST_F(Adjustment, HundredStepsAtMostThenTheNextColumn)
{
    // r = 0 never moves a sample: the limit is never reached.
    column(1, evenly(30, 5.0, 0.01), QStringLiteral("5.35"), QStringLiteral("4.94"));
    column(2, evenly(30, 5.0, 0.01), QStringLiteral("5.35"), QStringLiteral("4.94"));
    SampleAdjustment adjustment(ws, constant(0.0f));
    adjustment.AdjustSamples(true, 0);
    // Both columns use up their own kMaxSteps, one draw a step; a count shared between them would
    // give half as many.
    EXPECT_EQ(draws, 2 * SampleAdjustment::kMaxSteps);
    EXPECT_LT(cpkOf(1), 1.33);
    // Colour in column 2 shows that giving up on column 1 did not end the pass, and that a chosen
    // sample is marked even if its value stays.
    EXPECT_GT(yellowCells(2), 0);
}

TEST_F(Adjustment, OnlyTheCurrentColumnWhenNotAllItems)
{
    column(1, evenly(30, 5.0, 0.01), QStringLiteral("5.35"), QStringLiteral("4.94"));
    column(2, evenly(30, 5.0, 0.01), QStringLiteral("5.35"), QStringLiteral("4.94"));
    SampleAdjustment adjustment(ws, constant(0.5f));
    EXPECT_GT(adjustment.AdjustSamples(false, 2), 0);
    EXPECT_EQ(yellowCells(1), 0);
    EXPECT_GT(yellowCells(2), 0);
}

// The grid's columns decide, not what the label was left saying.
TEST_F(Adjustment, ActsWhileAColumnFailsWhateverTheLabelSays)
{
    column(1, evenly(30, 5.0, 0.01), QStringLiteral("5.35"), QStringLiteral("4.94"));
    // A tenth of column 1's step gives a tenth of its spread, so this column passes with a Cpk of
    // about 2.8.
    column(2, evenly(30, 5.0, 0.001), QStringLiteral("5.35"), QStringLiteral("4.94"));
    ASSERT_GT(ws.dataShow().numberAt(10, 2), 1.33);
    {
        // Column 1 passing too: nothing to do, though the label says failed.
        const GridModel before = ws.dataShow();
        ws.dataShow().setTextAt(10, 1, QStringLiteral("2.000"), 2.0);
        controls.info = QStringLiteral("Cpk Failed");
        SampleAdjustment adjustment(ws, constant(0.5f));
        EXPECT_EQ(adjustment.AdjustSamples(true, 0), 0);
        EXPECT_EQ(yellowCells(1), 0);
        // Column 1's low Cpk is put back, as the second half needs a failing column.
        ws.dataShow() = before;
    }
    controls.info = QString();  // cleared by a job since the run
    SampleAdjustment adjustment(ws, constant(0.5f));
    EXPECT_GT(adjustment.AdjustSamples(true, 0), 0);
    EXPECT_GT(yellowCells(1), 0);
    EXPECT_EQ(yellowCells(2), 0);
    EXPECT_EQ(controls.info, VerdictText(GridVerdict(ws.dataShow(), 10, 1.33)));
}

TEST_F(Adjustment, SampleThatIsNoNumberEndsItWithAPlainBox)
{
    column(1, evenly(30, 5.0, 0.01), QStringLiteral("5.35"), QStringLiteral("4.94"));
    column(2, evenly(30, 5.0, 0.01), QStringLiteral("5.35"), QStringLiteral("4.94"));
    // Column 1 comes first and has been changed before this text, the fifth sample of column 2, is
    // met.
    ws.dataShow().setTextAt(L + 5, 2, QStringLiteral("n/a"));
    SampleAdjustment adjustment(ws, constant(0.5f));
    const int changed = adjustment.AdjustSamples(true, 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);
    EXPECT_GT(changed, 0);  // column 1's changes stay
    EXPECT_GT(yellowCells(1), 0);
    EXPECT_TRUE(ws.dataShow().redraw());
}

}  // namespace
}  // namespace korvix
