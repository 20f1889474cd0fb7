#include "cpk/charts/ItemCapability.h"
#include "cpk/charts/StationScreening.h"
#include "cpk/stats/Distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvix {
namespace {

// Normal scores of n plotting positions, out of order: as normal as n
// values can be, with exactly the mean and nearly the sigma asked for.
std::vector<double> normalSample(int n, double mean, double sigma)
{
    std::vector<double> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(mean + sigma * stats::normalQuantile((i - 0.375) / (n + 0.25)));
    for (int i = 0; i < n; ++i)
        std::swap(v[std::size_t(i)], v[std::size_t((i * 7 + 3) % n)]);
    return v;
}

// An item split over stations "S1", "S2", … as a run splits it.
ItemByStation splitItem(const std::vector<std::vector<double>>& groups)
{
    ItemByStation item;
    item.item = QStringLiteral("Vo_1");
    item.resultColumn = 3;
    std::vector<double> all;
    for (const auto& g : groups)
        all.insert(all.end(), g.begin(), g.end());
    const stats::GroupSummary together = stats::Summarise(all);
    item.n = together.n;
    item.mean = together.mean;
    item.sigma = together.sigma;
    item.cpk = 1.25;
    item.tests = stats::CompareStations(groups);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const stats::GroupSummary& g = item.tests.groups[i];
        StationFigures f{QStringLiteral("S%1").arg(i + 1), g.n, g.mean, g.sigma, std::nullopt,
                         item.tests.meanDiffers[i], item.tests.sigmaDiffers[i]};
        if (g.n >= 2)
            f.cpk = 0.5 + double(i);
        item.stations.push_back(f);
    }
    return item;
}

struct SplitCase {
    const char* name;
    std::vector<std::vector<double>> groups;
    const char* differ;            // the screening's "Stations differ"
    const char* tip;               // and its tooltip
    std::vector<bool> meanMarked;  // per station, in the report
    std::vector<bool> sigmaMarked;
};

std::vector<SplitCase> splitCases()
{
    return {
        {"agreeing", {normalSample(30, 10, 0.05), normalSample(30, 10, 0.05)}, "", "The stations agree",
         {false, false}, {false, false}},
        {"means apart", {normalSample(30, 10, 0.05), normalSample(30, 10.2, 0.05)}, "Mean",
         "Mean differs at S1, S2", {true, true}, {false, false}},
        {"spreads apart", {normalSample(30, 10, 0.05), normalSample(30, 10, 0.3)}, "Sigma",
         "Sigma differs at S1, S2", {false, false}, {true, true}},
        {"both apart", {normalSample(30, 10, 0.05), normalSample(30, 11, 0.3)}, "Mean, sigma",
         "Mean differs at S1, S2; Sigma differs at S1, S2", {true, true}, {true, true}},
        {"one odd of three",
         {normalSample(30, 10, 0.05), normalSample(30, 10, 0.05), normalSample(30, 10.3, 0.05)},
         "Mean",
         "Mean differs at S3",
         {false, false, true},
         {false, false, false}},
    };
}

// The screening's columns: whether the means or spreads differ, by the
// tests over all stations, and the three p-values as the table writes p-values.
TEST(StationScreening, TextsSayWhichFiguresDifferWithTheTestsPValues)
{
    for (const SplitCase& c : splitCases()) {
        SCOPED_TRACE(c.name);
        const ItemByStation item = splitItem(c.groups);
        const QStringList texts = StationScreeningTexts(item);
        ASSERT_EQ(texts.size(), StationScreeningCaptions().size());
        EXPECT_EQ(texts[0], QString::fromLatin1(c.differ))
            << "ANOVA p " << item.tests.anova.pValue << ", Brown-Forsythe p " << item.tests.brownForsythe.pValue;
        EXPECT_EQ(texts[1], PValueText(stats::Figure{item.tests.anova.pValue, {}}));
        EXPECT_EQ(texts[2], PValueText(stats::Figure{item.tests.brownForsythe.pValue, {}}));
        EXPECT_EQ(texts[3], PValueText(stats::Figure{item.tests.bartlett.pValue, {}}));
        EXPECT_EQ(StationScreeningTips(item), (QStringList{c.tip, "", "", ""}));
    }
}

// The report's table: all stations first, then one row per station with
// its marks; the tests' p-values below it.
TEST(StationScreening, ReportTableHasTheStationsWithTheirMarks)
{
    for (const SplitCase& c : splitCases()) {
        SCOPED_TRACE(c.name);
        const ItemByStation item = splitItem(c.groups);
        const StationReportTable table = StationReportTableOf(item);
        ASSERT_EQ(table.rows.size(), c.groups.size() + 1);
        EXPECT_EQ(table.rows[0], (QStringList{"All stations", QString::number(item.n), QString::number(item.mean, 'f', 3),
                                              QString::number(item.sigma, 'f', 3), "1.250", "", ""}));
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            const QStringList& row = table.rows[i + 1];
            ASSERT_EQ(row.size(), table.captions.size());
            EXPECT_EQ(row[0], QStringLiteral("S%1").arg(i + 1));
            EXPECT_EQ(row[1], QString::number(c.groups[i].size()));
            EXPECT_EQ(row[2], QString::number(item.stations[i].mean, 'f', 3));
            EXPECT_EQ(row[4], QString::number(0.5 + double(i), 'f', 3));
            EXPECT_EQ(table.captions[table.firstMark], QStringLiteral("Mean differs"));
            EXPECT_EQ(row[table.firstMark], c.meanMarked[i] ? "yes" : "") << "station " << i + 1;
            EXPECT_EQ(row[table.firstMark + 1], c.sigmaMarked[i] ? "yes" : "") << "station " << i + 1;
        }
        EXPECT_TRUE(table.tests.startsWith(QStringLiteral("ANOVA p = ") + StationScreeningTexts(item)[1]))
            << table.tests.toStdString();
    }
}

// A station without samples: no test applies to the one group left, and
// each place says why instead of showing a number.
TEST(StationScreening, TestsThatDoNotApplyTellWhy)
{
    const ItemByStation item = splitItem({normalSample(12, 5, 0.1), {}});
    ASSERT_FALSE(item.tests.anova.defined);
    const QStringList texts = StationScreeningTexts(item);
    EXPECT_EQ(texts, (QStringList{"", "*", "*", "*"}));
    const QStringList reasons = StationScreeningTips(item);
    EXPECT_EQ(reasons[0], QStringLiteral("No test applies: ") + QString::fromStdString(item.tests.anova.undefinedReason));
    EXPECT_EQ(reasons[1], QString::fromStdString(item.tests.anova.undefinedReason));
    EXPECT_FALSE(reasons[1].isEmpty());
    const StationReportTable table = StationReportTableOf(item);
    EXPECT_EQ(table.rows[2], (QStringList{"S2", "0", "*", "*", "*", "", ""}));
    EXPECT_TRUE(table.tests.contains(QString::fromStdString(item.tests.anova.undefinedReason))) << table.tests.toStdString();

    // The screening sheet's figures of the empty station: its count, then why each is missing.
    const std::vector<stats::Figure> none = StationFigureValues(item.stations[1]);
    ASSERT_EQ(none.size(), std::size_t(StationFigureCaptions().size()));
    EXPECT_EQ(none[0].value, 0.0);
    for (std::size_t f = 1; f < none.size(); ++f) {
        EXPECT_FALSE(none[f].value) << StationFigureCaptions()[qsizetype(f)].toStdString();
        EXPECT_EQ(none[f].undefinedReason, "no samples");
    }

    // One sample has a mean, but neither sigma nor Cpk.
    const ItemByStation one = splitItem({normalSample(12, 5, 0.1), {5.0}});
    const QStringList single = StationReportTableOf(one).rows[2];
    EXPECT_EQ(single.mid(1, 4), (QStringList{"1", "5.000", "*", "*"}));
    const std::vector<stats::Figure> figures = StationFigureValues(one.stations[1]);
    EXPECT_EQ(figures[1].value, 5.0);
    EXPECT_EQ(figures[2].undefinedReason, "fewer than 2 samples");
    EXPECT_EQ(figures[3].undefinedReason, "fewer than 2 samples");
}

// The screening pages' table of the stations: the report tables of the
// rows' items in the rows' order, each row led by its item; an item the run
// did not split has none.
TEST(StationScreening, ScreeningTableFollowsTheRowsOrder)
{
    std::vector<ItemByStation> split{splitItem({{1, 2}, {3, 4}}), splitItem({{1, 2, 3}, {3, 4}})};
    split[1].item = QStringLiteral("Vo_2");
    split[1].resultColumn = 5;
    std::vector<ItemCapability> items(3);
    items[0].column = 5;  // Vo_2
    items[1].column = 3;  // Vo_1
    items[2].column = 9;  // not split
    std::vector<ScreeningRow> rows(3);
    for (std::size_t i = 0; i < 3; ++i)
        rows[i].item = &items[i];
    const StationReportTable table = StationScreeningTable(rows, split);
    EXPECT_EQ(table.captions, QStringList{"Item"} + StationReportTableOf(split[0]).captions);
    EXPECT_EQ(table.captions[table.firstMark], QStringLiteral("Mean differs"));
    ASSERT_EQ(table.rows.size(), 6u);
    for (std::size_t r = 0; r < 6; ++r) {
        const ItemByStation& item = split[r < 3 ? 1 : 0];
        EXPECT_EQ(table.rows[r], QStringList{item.item} + StationReportTableOf(item).rows[r % 3]) << "row " << r;
    }
    EXPECT_TRUE(StationScreeningTable(rows, {}).rows.empty());
    EXPECT_EQ(StationColumnCaptions(split[0]),
              (QStringList{"S1 n", "S1 Mean", "S1 Sigma", "S1 Cpk", "S1 differs", "S2 n", "S2 Mean", "S2 Sigma",
                           "S2 Cpk", "S2 differs"}));
}

TEST(StationScreening, BreakdownOfColumnFindsTheItemOfAGridColumn)
{
    std::vector<ItemByStation> items{splitItem({{1, 2}, {3, 4}}), splitItem({{1, 2}, {3, 4}})};
    items[1].resultColumn = 5;
    items[1].item = QStringLiteral("Vo_2");
    ASSERT_NE(BreakdownOfColumn(items, 5), nullptr);
    EXPECT_EQ(BreakdownOfColumn(items, 5)->item, QStringLiteral("Vo_2"));
    EXPECT_EQ(BreakdownOfColumn(items, 3), &items[0]);
    EXPECT_EQ(BreakdownOfColumn(items, 4), nullptr);
    EXPECT_EQ(BreakdownOfColumn({}, 3), nullptr);
}

}  // namespace
}  // namespace korvix
