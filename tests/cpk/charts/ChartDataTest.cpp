#include "cpk/charts/CapabilityChartData.h"
#include "cpk/charts/ChartColumn.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace korvix {
namespace {

ChartColumn columnOf(const std::vector<double>& values, const char* usl, const char* lsl, const char* sl = "*")
{
    ChartColumn c;
    c.itemName = QStringLiteral("V1_1_2_1");
    c.upperLimit = QString::fromLatin1(usl);
    c.lowerLimit = QString::fromLatin1(lsl);
    c.specCenter = QString::fromLatin1(sl);
    for (double v : values)
        c.samples.push_back({v, false});
    return c;
}

std::vector<int> countsOf(const CapabilityChartData& d)
{
    std::vector<int> counts;
    for (const HistogramBin& b : d.bins)
        counts.push_back(b.count);
    return counts;
}

int total(const CapabilityChartData& d)
{
    const std::vector<int> counts = countsOf(d);
    return std::accumulate(counts.begin(), counts.end(), 0);
}

// An independent reference: the normal tail P(X > mean + z sigma).
double tail(double z)
{
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

TEST(ChartHistogram, SturgesClassesWidenedByWholeClassesToTheLimits)
{
    // n = 10: 5 classes of (10 - 1) / 5 = 1.8 from the minimum; LSL 0 needs
    // one more class below, USL 12 two more above.
    const CapabilityChartData d =
        ComputeChartData(columnOf({1, 1, 1, 2, 2, 3, 5, 8, 9, 10}, "12", "0", "6"), std::nullopt);
    ASSERT_EQ(d.bins.size(), 8u);
    EXPECT_DOUBLE_EQ(d.binWidth, 1.8);
    EXPECT_NEAR(d.bins.front().lower, -0.8, 1e-12);
    EXPECT_NEAR(d.bins.back().upper, 13.6, 1e-12);
    EXPECT_EQ(countsOf(d), (std::vector<int>{0, 5, 1, 1, 1, 2, 0, 0}));  // the maximum in the last sample class
    EXPECT_LT(d.plotLow, 0);
    EXPECT_GT(d.plotHigh, 12);
}

TEST(ChartHistogram, ClassCountFollowsTheAdjustmentRule)
{
    EXPECT_EQ(SturgesClassCount(1), 2);
    EXPECT_EQ(SturgesClassCount(10), 5);
    EXPECT_EQ(SturgesClassCount(30), 6);
    EXPECT_EQ(SturgesClassCount(100), 8);
}

TEST(ChartHistogram, FarLimitsAreInTheAxisRangeWithoutThousandsOfClasses)
{
    const CapabilityChartData d = ComputeChartData(columnOf({5.00, 5.01, 5.02, 5.03}, "500", "-500"), 1.33);
    EXPECT_LE(int(d.bins.size()), kMaxBins);
    EXPECT_EQ(total(d), 4);
    EXPECT_LT(d.plotLow, -500);
    EXPECT_GT(d.plotHigh, 500);
}

TEST(ChartCurve, ScaledToTheHistogramAndCentredOnTheMean)
{
    std::vector<double> values;
    for (int i = 0; i < 30; ++i)
        values.push_back(12 + 0.01 * ((i * 7) % 11 - 5));
    const CapabilityChartData d = ComputeChartData(columnOf(values, "12.2", "11.8", "12"), 1.33);
    ASSERT_EQ(int(d.curve.size()), kCurvePoints);
    double area = 0, peak = 0, peakX = 0;
    for (std::size_t i = 1; i < d.curve.size(); ++i)
        area += (d.curve[i].x - d.curve[i - 1].x) * (d.curve[i].y + d.curve[i - 1].y) / 2;
    for (const CurvePoint& p : d.curve)
        if (p.y > peak) {
            peak = p.y;
            peakX = p.x;
        }
    // The plotted range covers at least mean ± 3 sigma: 99.7 % of the area.
    EXPECT_NEAR(area / (d.n * d.binWidth), 1.0, 0.003);
    EXPECT_NEAR(peak, d.n * d.binWidth / (d.sigma * std::sqrt(2 * M_PI)), peak * 1e-3);
    EXPECT_NEAR(peakX, d.mean, (d.plotHigh - d.plotLow) / (kCurvePoints - 1));
    EXPECT_DOUBLE_EQ(*d.controlLow, d.mean - 3 * d.sigma);
    EXPECT_DOUBLE_EQ(*d.controlHigh, d.mean + 3 * d.sigma);
}

struct PpmCase {
    const char* name;
    double mean;  // sigma 1
    std::optional<double> usl, lsl;
    double expected;  // ppm
};

class ExpectedPpm : public testing::TestWithParam<PpmCase> {};

TEST_P(ExpectedPpm, MatchesTheNormalTails)
{
    const PpmCase& c = GetParam();
    const auto ppm = ExpectedPpmOutside(c.mean, 1, c.usl, c.lsl);
    ASSERT_TRUE(ppm);
    EXPECT_NEAR(*ppm, c.expected, std::max(c.expected * 1e-6, 1e-9));
}

INSTANTIATE_TEST_SUITE_P(
    Ppm, ExpectedPpm,
    testing::Values(
        // Textbook values: 2699.796 ppm outside ± 3 sigma, 3.398 ppm beyond 4.5 sigma.
        PpmCase{"twoSidedThreeSigma", 0, 3.0, -3.0, 2699.796},
        PpmCase{"twoSidedStoredTheOtherWayRound", 0, -3.0, 3.0, 2699.796},
        PpmCase{"upperOnly", 0, 3.0, std::nullopt, 1349.898},
        PpmCase{"upperOnlyFourAndAHalfSigma", 0, 4.5, std::nullopt, 3.397673},
        // A negative USL fails the values below it, a negative LSL those above.
        PpmCase{"negativeUpperBoundsTheMagnitude", -5, -7.0, std::nullopt, 1e6 * tail(2)},
        PpmCase{"lowerOnly", 5, std::nullopt, 2.5, 1e6 * tail(2.5)},
        PpmCase{"negativeLowerBoundsTheMagnitude", -5, std::nullopt, -4.0, 1e6 * tail(1)},
        PpmCase{"asymmetric", 10, 11.2, 9.3, 1e6 * (tail(1.2) + tail(0.7))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExpectedPpm, NoneWithoutALimitOrSpread)
{
    EXPECT_FALSE(ExpectedPpmOutside(0, 1, std::nullopt, std::nullopt));
    EXPECT_FALSE(ExpectedPpmOutside(0, 0, 1.0, -1.0));
}

// A one-sided item's Cpk is its margin in units of 3 sigma, so its expected
// share outside is the normal tail beyond 3 Cpk: the legend's ppm and Cpk agree.
struct OneSidedCase {
    const char* name;
    std::vector<double> values;
    const char* usl;
    const char* lsl;
};

class OneSidedItems : public testing::TestWithParam<OneSidedCase> {};

TEST_P(OneSidedItems, PpmIsTheTailBeyondThreeCpk)
{
    const OneSidedCase& c = GetParam();
    const CapabilityChartData d = ComputeChartData(columnOf(c.values, c.usl, c.lsl), 1.33);
    ASSERT_TRUE(d.ppm);
    ASSERT_FALSE(d.curve.empty());
    EXPECT_NEAR(*d.ppm, 1e6 * tail(3 * d.cpk), 1e6 * tail(3 * d.cpk) * 1e-9);
    EXPECT_EQ(d.upperLimit.has_value(), QString::fromLatin1(c.usl) != QLatin1String("*"));
    EXPECT_EQ(d.lowerLimit.has_value(), QString::fromLatin1(c.lsl) != QLatin1String("*"));
    const double limit = d.upperLimit ? *d.upperLimit : *d.lowerLimit;
    EXPECT_LE(d.plotLow, limit);
    EXPECT_GE(d.plotHigh, limit);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, OneSidedItems,
    testing::Values(OneSidedCase{"upper", {1, 2, 3, 4, 5}, "6", "*"},
                    OneSidedCase{"negativeUpper", {-12.1, -12.0, -11.9}, "-12.6", "*"},
                    OneSidedCase{"lower", {1, 2, 3, 4, 5}, "*", "0.5"},
                    OneSidedCase{"negativeLower", {-5.2, -5.0, -4.9, -5.1}, "*", "-4.5"},
                    OneSidedCase{"failingUpper", {1, 2, 3, 4, 5}, "3.5", "*"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChartNotes, SigmaZeroShowsValuesAndLimitsWithoutACurve)
{
    const CapabilityChartData d = ComputeChartData(columnOf({5, 5, 5, 5}, "6", "4", "5"), 1.33);
    EXPECT_TRUE(d.curve.empty());
    EXPECT_FALSE(d.ppm);
    EXPECT_FALSE(d.controlLow);
    ASSERT_EQ(d.notes.size(), 1);
    EXPECT_TRUE(d.notes.front().contains(QStringLiteral("Sigma 0"))) << d.notes.front().toStdString();
    EXPECT_EQ(total(d), 4);
    EXPECT_LE(d.plotLow, 4);
    EXPECT_GE(d.plotHigh, 6);
    EXPECT_TRUE(d.failed);  // Cpk 0
    EXPECT_EQ(PpmText(d.ppm), QStringLiteral("*"));
}

TEST(ChartNotes, OneSampleHasNoCurve)
{
    const CapabilityChartData d = ComputeChartData(columnOf({5}, "6", "*"), 1.33);
    EXPECT_TRUE(d.curve.empty());
    EXPECT_FALSE(d.ppm);
    ASSERT_EQ(d.notes.size(), 1);
    EXPECT_TRUE(d.notes.front().contains(QStringLiteral("fewer than two samples")));
    EXPECT_EQ(d.run.size(), 1u);
}

TEST(ChartNotes, NoSamplesIsRefused)
{
    EXPECT_THROW(ComputeChartData(columnOf({}, "6", "0"), 1.33), std::invalid_argument);
}

TEST(ChartLegend, StatisticsAndVerdictAsTheGridShowsThem)
{
    // Values 1..5 against 6 / 0: Sigma 1.581, Cp = Cpk 0.632, failing 1.33.
    const CapabilityChartData d = ComputeChartData(columnOf({1, 2, 3, 4, 5}, "6", "0", "3"), 1.33);
    const std::vector<LegendEntry> legend = LegendEntries(d);
    QStringList lines;
    for (const LegendEntry& e : legend)
        lines << e.caption + QLatin1Char('=') + e.value + (e.failed ? QStringLiteral("!") : QString());
    EXPECT_EQ(lines.join(QLatin1Char(' ')),
              QStringLiteral("n=5 Avg=3.000 Sigma=1.581 Ca=0.000 Cp=0.632 Cpk=0.632! ppm=57780"));
    EXPECT_NEAR(*d.ppm, 1e6 * 2 * tail(3 / std::sqrt(2.5)), 1e-6);

    const CapabilityChartData passing = ComputeChartData(columnOf({1, 2, 3, 4, 5}, "6", "0", "3"), 0.5);
    EXPECT_FALSE(passing.failed);
    // A Cpk equal to the limit fails, as in the grid.
    EXPECT_TRUE(ComputeChartData(columnOf({1, 2, 3, 4, 5}, "6", "0", "3"), passing.cpk).failed);
}

TEST(ChartPpmText, FewDigits)
{
    EXPECT_EQ(PpmText(2699.796), QStringLiteral("2700"));
    EXPECT_EQ(PpmText(3.397673), QStringLiteral("3.4"));
    EXPECT_EQ(PpmText(0.000987), QStringLiteral("0.000987"));
    EXPECT_EQ(PpmText(0.0), QStringLiteral("0"));
}

// ---- reading the column from the grid

constexpr int kLastHeaderRow = 12;  // no loads: the LSL row

GridModel resultGrid(const std::vector<QString>& samples)
{
    GridModel grid(kLastHeaderRow + 1 + int(samples.size()), 3, 1, 1);
    grid.setTextAt(0, 1, QStringLiteral("V1_1_2_1"));
    grid.setTextAt(kLastHeaderRow - 2, 1, QStringLiteral("5.000"));
    grid.setTextAt(kLastHeaderRow - 1, 1, QStringLiteral("5.5"));
    grid.setTextAt(kLastHeaderRow, 1, QStringLiteral("4.5"));
    for (std::size_t k = 0; k < samples.size(); ++k)
        grid.setTextAt(kLastHeaderRow + 1 + int(k), 1, samples[k]);
    return grid;
}

TEST(ChartColumnRead, SamplesAsTheGridHoldsThemWithAdjustedCellsMarked)
{
    GridModel grid = resultGrid({"5.1", "4.9", "5.05", "", "oops", "5.2", ""});
    grid.setPlainNumberAt(kLastHeaderRow + 7, 1, 5.25);  // the number kept beside its text
    grid.setRow(kLastHeaderRow + 2);
    grid.setCol(1);
    grid.setCellBackColor(CpkWorkspace::kAdjustedBack);
    grid.setTextAt(kLastHeaderRow + 3, 1, QStringLiteral("5.000"));  // an edit

    const ChartColumn c = ReadChartColumn(grid, 1, kLastHeaderRow);
    EXPECT_EQ(c.itemName, QStringLiteral("V1_1_2_1"));
    EXPECT_EQ(c.upperLimit, QStringLiteral("5.5"));
    EXPECT_EQ(c.lowerLimit, QStringLiteral("4.5"));
    EXPECT_EQ(c.specCenter, QStringLiteral("5.000"));
    ASSERT_EQ(c.samples.size(), 5u);
    EXPECT_EQ(c.samples[0].value, 5.1);
    EXPECT_EQ(c.samples[2].value, 5.0);
    EXPECT_EQ(c.samples[3].value, 5.2);
    EXPECT_EQ(c.samples[4].value, 5.25);
    EXPECT_EQ((std::vector<bool>{c.samples[0].adjusted, c.samples[1].adjusted, c.samples[2].adjusted,
                                 c.samples[3].adjusted}),
              (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(c.skippedCells, 1);

    const CapabilityChartData d = ComputeChartData(c, 1.33);
    EXPECT_TRUE(d.notes.join(QLatin1Char(' ')).contains(QStringLiteral("1 sample cell")));
    ASSERT_EQ(d.run.size(), 5u);
    EXPECT_TRUE(d.run[1].adjusted);
}

TEST(ChartColumnRead, LimitsThatAreNoNumbersAreMissing)
{
    GridModel grid = resultGrid({"1", "2"});
    grid.setTextAt(kLastHeaderRow - 1, 1, QStringLiteral("*"));
    grid.setTextAt(kLastHeaderRow, 1, QStringLiteral("abc"));
    const ChartColumn c = ReadChartColumn(grid, 1, kLastHeaderRow);
    EXPECT_EQ(c.upperLimit, QStringLiteral("*"));
    EXPECT_EQ(c.lowerLimit, QStringLiteral("*"));
    const CapabilityChartData d = ComputeChartData(c, 1.33);
    EXPECT_FALSE(d.ppm);
    EXPECT_TRUE(d.notes.join(QLatin1Char(' ')).contains(QStringLiteral("No limits")));
}

TEST(ChartColumnRead, CaptionColumnAndColumnsOutsideAreRefused)
{
    const GridModel grid = resultGrid({"1", "2"});
    EXPECT_THROW(ReadChartColumn(grid, 0, kLastHeaderRow), std::out_of_range);
    EXPECT_THROW(ReadChartColumn(grid, 3, kLastHeaderRow), std::out_of_range);
    EXPECT_THROW(ReadChartColumn(grid, 1, grid.rows()), std::out_of_range);
}

}  // namespace
}  // namespace korvix
