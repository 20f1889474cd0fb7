#include "cpk/charts/BackgroundScreening.h"
#include "cpk/charts/CapabilityScreening.h"
#include "cpk/charts/ScreeningTableModel.h"
#include "cpk/charts/ScreeningWork.h"
#include "cpk/charts/StationScreening.h"
#include "cpk/stats/Distributions.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace korvix {
namespace {

constexpr int kLastHeaderRow = 12;  // no loads: Cpk on row 3, SL, USL, LSL on rows 10 to 12
constexpr int kCpkRow = kLastHeaderRow - 9;

struct Item {
    const char* name;
    std::vector<double> samples;
    const char* usl;
    const char* lsl;
    bool failedInGrid = false;
};

// Six decimals, as a test log holds them: the grid keeps such a sample exactly.
double logged(double value)
{
    return std::round(value * 1e6) / 1e6;
}

// Normal scores of n plotting positions, shuffled out of order: a sample
// that is as normal as n values can be.
std::vector<double> normalSample(int n, double mean, double sigma)
{
    std::vector<double> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(logged(mean + sigma * stats::normalQuantile((i - 0.375) / (n + 0.25))));
    for (int i = 0; i < n; ++i)
        std::swap(v[std::size_t(i)], v[std::size_t((i * 7 + 3) % n)]);
    return v;
}

// Exponential quantiles: skewed far beyond what a normality test accepts.
std::vector<double> skewedSample(int n)
{
    std::vector<double> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(logged(5 - std::log(1 - (i - 0.5) / n)));
    std::reverse(v.begin(), v.end());
    return v;
}

// A result grid laid out as the Cpk window lays it out, one column per item.
GridModel gridOf(const std::vector<Item>& items)
{
    std::size_t longest = 0;
    for (const Item& item : items)
        longest = std::max(longest, item.samples.size());
    GridModel grid(kLastHeaderRow + 1 + int(longest), 1 + int(items.size()), 1, 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int col = int(i) + 1;
        grid.setTextAt(0, col, QString::fromLatin1(items[i].name));
        grid.setTextAt(kLastHeaderRow - 2, col, QStringLiteral("*"));
        grid.setTextAt(kLastHeaderRow - 1, col, QString::fromLatin1(items[i].usl));
        grid.setTextAt(kLastHeaderRow, col, QString::fromLatin1(items[i].lsl));
        for (std::size_t k = 0; k < items[i].samples.size(); ++k)
            grid.setPlainNumberAt(kLastHeaderRow + 1 + int(k), col, items[i].samples[k]);
        if (items[i].failedInGrid) {
            grid.setRow(kCpkRow);
            grid.setCol(col);
            grid.setCellBackColor(CpkWorkspace::kFailedBack);
        }
    }
    return grid;
}

std::vector<Item> mixedItems()
{
    return {
        {"capable", normalSample(30, 10, 0.05), "10.5", "9.5"},
        {"wide", normalSample(30, 10, 0.3), "10.5", "9.5", true},
        {"skewed", skewedSample(30), "20", "4"},
        {"flat", std::vector<double>(10, 5.0), "6", "4", true},
        {"empty", {}, "6", "4"},
        {"one_sided", normalSample(25, -12, 0.1), "-12.6", "*"},
        {"two_samples", {1.0, 1.2}, "3", "0"},
    };
}

QStringList namesOf(const ScreeningTableModel& model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names << model.data(model.index(r, 0)).toString();
    return names;
}

QStringList order(const CapabilityScreening& screening)
{
    QStringList names;
    for (const ScreeningRow& row : screening.rows())
        names << row.item->itemName;
    return names;
}

TEST(Screening, RowsAreTheScreeningTablesWithTheItemsOfTheGrid)
{
    const std::vector<Item> items = mixedItems();
    const GridModel grid = gridOf(items);
    const CapabilityScreening screening = CapabilityScreening::fromGrid(grid, kLastHeaderRow, 1.33);
    // The table of the report and the workbook, of the grid's items with samples.
    const std::vector<ItemCapability> analysed = AnalyseResultGrid(grid, kLastHeaderRow, 1.33);
    const std::vector<ScreeningRow> expected = ScreeningRows(analysed);
    ASSERT_EQ(screening.rows().size(), expected.size());
    ASSERT_EQ(screening.rows().size(), items.size() - 1) << "the item without samples is left out";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(screening.rows()[i].texts, expected[i].texts) << i;
        EXPECT_EQ(screening.rows()[i].item->column, expected[i].item->column) << i;
    }
    EXPECT_LT(order(screening).indexOf("wide"), order(screening).indexOf("capable"));
    ASSERT_NE(screening.rowOfColumn(2), nullptr);
    EXPECT_EQ(screening.rowOfColumn(2)->item->itemName, QStringLiteral("wide"));
    EXPECT_EQ(screening.rowOfColumn(5), nullptr);  // "empty"
    EXPECT_EQ(screening.rowOfColumn(99), nullptr);

    // A copy screens its own items: its rows stay valid when the original goes.
    auto original = std::make_unique<CapabilityScreening>(screening);
    const CapabilityScreening copy = *original;
    original.reset();
    EXPECT_EQ(order(copy), order(screening));
    for (const ScreeningRow& row : copy.rows())
        EXPECT_GE(row.item - copy.items().data(), 0);
}

// After a run over several stations the table has the stations' columns
// beside the combined figures; a screening without them has none, also
// when it replaces one with them.
TEST(Screening, StationColumnsOnlyAfterARunOverSeveralStations)
{
    const std::vector<Item> items = mixedItems();
    CapabilityScreening split = CapabilityScreening::fromGrid(gridOf(items), kLastHeaderRow, 1.33);
    const std::vector<double>& samples = items[0].samples;  // "capable", grid column 1
    ItemByStation item;
    item.item = QStringLiteral("capable");
    item.resultColumn = 1;
    item.tests = stats::CompareStations({std::vector<double>(samples.begin(), samples.begin() + 15),
                                         std::vector<double>(samples.begin() + 15, samples.end())});
    split.setStations({item});
    const int figures = int(ScreeningCaptions().size());

    ScreeningTableModel model;
    model.setScreening(split);
    ASSERT_EQ(model.columnCount(), figures + int(StationScreeningCaptions().size()));
    for (int c = 0; c < int(StationScreeningCaptions().size()); ++c)
        EXPECT_EQ(model.headerData(figures + c, Qt::Horizontal).toString(), StationScreeningCaptions()[c]);
    for (int r = 0; r < model.rowCount(); ++r) {
        const bool isSplit = model.rowAt(r)->item->column == 1;
        SCOPED_TRACE(model.rowAt(r)->item->itemName.toStdString());
        for (int c = 0; c < int(StationScreeningCaptions().size()); ++c) {
            const QModelIndex at = model.index(r, figures + c);
            EXPECT_EQ(model.data(at).toString(), isSplit ? StationScreeningTexts(item)[c] : QString()) << c;
            EXPECT_EQ(model.data(at, ScreeningTableModel::kGridColumnRole).toInt(), model.rowAt(r)->item->column);
            if (!isSplit) {
                EXPECT_FALSE(model.data(at, Qt::ToolTipRole).toString().isEmpty()) << "says why the cell is empty";
            }
        }
    }
    // A copy (the print's) keeps the stations.
    const CapabilityScreening copy = split;
    ASSERT_EQ(copy.stations().size(), 1u);
    EXPECT_EQ(copy.stations()[0].item, QStringLiteral("capable"));

    model.setScreening(CapabilityScreening::fromGrid(gridOf(items), kLastHeaderRow, 1.33));
    EXPECT_EQ(model.columnCount(), figures);
    EXPECT_FALSE(model.headerData(figures, Qt::Horizontal).toString().startsWith(QStringLiteral("Stations")));
    EXPECT_FALSE(model.data(model.index(0, figures)).isValid());
}

TEST(Screening, GridWithoutResultLayoutHasNoRows)
{
    EXPECT_TRUE(CapabilityScreening::fromGrid(GridModel(2, 2, 1, 1), 12, 1.33).rows().empty());
    EXPECT_TRUE(CapabilityScreening::fromGrid(gridOf(mixedItems()), 2, 1.33).rows().empty());
}

struct FilterCase {
    const char* label;
    ScreeningFilter filter;
};

class ScreeningFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(ScreeningFilters, ShowExactlyTheAdmittedRowsInTheirOrder)
{
    ScreeningTableModel model;
    model.setScreening(CapabilityScreening::fromGrid(gridOf(mixedItems()), kLastHeaderRow, 1.33));
    model.setFilter(GetParam().filter);
    QStringList expected;
    for (const ScreeningRow& row : model.screening().rows()) {
        const bool failing = row.failed || row.byChance;
        if ((!GetParam().filter.failingOnly || failing) && (!GetParam().filter.nonNormalOnly || row.nonNormal))
            expected << row.item->itemName;
    }
    EXPECT_EQ(namesOf(model), expected);
    EXPECT_TRUE(model.summary().endsWith(QStringLiteral("; %1 shown").arg(expected.size())))
        << model.summary().toStdString();
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_EQ(model.data(model.index(r, 0), ScreeningTableModel::kGridColumnRole).toInt(),
                  model.rowAt(r)->item->column);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScreeningFilters,
                         testing::Values(FilterCase{"all", {false, false}}, FilterCase{"failing", {true, false}},
                                         FilterCase{"non_normal", {false, true}}, FilterCase{"both", {true, true}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Screening, FiltersPickTheKnownItems)
{
    ScreeningTableModel model;
    model.setScreening(CapabilityScreening::fromGrid(gridOf(mixedItems()), kLastHeaderRow, 1.33));
    model.setFilter({true, false});
    const QStringList failing = namesOf(model);
    EXPECT_TRUE(failing.contains("wide")) << failing.join(',').toStdString();
    EXPECT_TRUE(failing.contains("flat"));
    EXPECT_FALSE(failing.contains("capable"));
    model.setFilter({false, true});
    const QStringList nonNormal = namesOf(model);
    EXPECT_TRUE(nonNormal.contains("skewed")) << nonNormal.join(',').toStdString();
    EXPECT_FALSE(nonNormal.contains("capable"));
}

TEST(Screening, TheTableShowsTheRowsTextsAndTellsWhyAFigureIsMissing)
{
    ScreeningTableModel model;
    model.setScreening(CapabilityScreening::fromGrid(gridOf(mixedItems()), kLastHeaderRow, 1.33));
    ASSERT_EQ(model.columnCount(), ScreeningCaptions().size());
    for (int c = 0; c < model.columnCount(); ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), ScreeningCaptions()[c]);
    std::map<QString, int> rowOf;
    for (int r = 0; r < model.rowCount(); ++r) {
        rowOf[model.rowAt(r)->item->itemName] = r;
        for (int c = 0; c < model.columnCount(); ++c)
            EXPECT_EQ(model.data(model.index(r, c)).toString(), model.rowAt(r)->texts[c]);
    }
    // "flat" has no spread: its Cpk column (the first figure) says why it has no value.
    const ScreeningRow& flat = *model.rowAt(rowOf.at("flat"));
    ASSERT_FALSE(flat.figures[0].value);
    EXPECT_EQ(model.data(model.index(rowOf.at("flat"), 1), Qt::ToolTipRole).toString(),
              QString::fromStdString(flat.figures[0].undefinedReason));
    EXPECT_FALSE(flat.figures[0].undefinedReason.empty());
    // A non-normal item says so; a normal one with every figure says nothing.
    EXPECT_TRUE(model.data(model.index(rowOf.at("skewed"), 0), Qt::ToolTipRole).toString().contains("doubtful"));
    EXPECT_FALSE(model.data(model.index(rowOf.at("capable"), 1), Qt::ToolTipRole).isValid());
}

TEST(Screening, AnItemPassingOnlyByChanceIsFailing)
{
    // Ppk (the grid's Cpk) 0.5 / (3 × 0.111) = 1.5 passes 1.33; with ten
    // samples its lower bound does not.
    ScreeningTableModel model;
    model.setScreening(CapabilityScreening::fromGrid(
        gridOf({{"chance", normalSample(10, 10, 0.111), "10.5", "9.5"},
                {"capable", normalSample(30, 10, 0.05), "10.5", "9.5"}}),
        kLastHeaderRow, 1.33));
    model.setFilter({true, false});
    ASSERT_EQ(namesOf(model), QStringList{"chance"});
    const ScreeningRow& row = *model.rowAt(0);
    EXPECT_FALSE(row.failed);
    EXPECT_TRUE(row.byChance);
    ASSERT_TRUE(row.item->analysis.ppk.value);
    EXPECT_GT(*row.item->analysis.ppk.value, 1.33);
}

TEST(Screening, ANewScreeningKeepsNothingOfThePreviousOne)
{
    ScreeningTableModel model;
    model.setScreening(CapabilityScreening::fromGrid(gridOf(mixedItems()), kLastHeaderRow, 1.33));
    ASSERT_EQ(model.rowCount(), 6);
    model.setScreening(CapabilityScreening::fromGrid(
        gridOf({{"other", normalSample(12, 3, 0.1), "4", "2"}}), kLastHeaderRow, 1.33));
    EXPECT_EQ(namesOf(model), QStringList{"other"});
    model.setScreening(CapabilityScreening());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.summary(), QStringLiteral("0 items, 0 failing, 0 not normal; 0 shown"));
}

TEST(Screening, TheNormalityNoteNamesTheTestsPValue)
{
    const stats::CapabilityAnalysis skewed =
        stats::analyseCapability(skewedSample(30), {20.0, 4.0, std::nullopt}, 1.33);
    ASSERT_TRUE(skewed.normality.rejected);
    EXPECT_EQ(NormalityNote(skewed),
              QStringLiteral("Normality rejected (Anderson-Darling p = %1): the normal-model Cpk is doubtful")
                  .arg(PValueText(skewed.normality.pValue)));
    const stats::CapabilityAnalysis normal =
        stats::analyseCapability(normalSample(30, 10, 0.05), {10.5, 9.5, std::nullopt}, 1.33);
    EXPECT_TRUE(NormalityNote(normal).isEmpty());
}

std::vector<QStringList> textsOf(const CapabilityScreening& screening)
{
    std::vector<QStringList> texts;
    for (const ScreeningRow& row : screening.rows())
        texts.push_back(row.texts);
    return texts;
}

std::vector<int> columnsOf(const CapabilityScreening& screening)
{
    std::vector<int> columns;
    for (const ItemCapability& item : screening.items())
        columns.push_back(item.column);
    return columns;
}

// One cell of the grid of mixedItems() changed (columns 1 .. 7: capable,
// wide, skewed, flat, empty, one_sided, two_samples).
struct GridEdit {
    const char* what;
    int row;
    int column;
    const char* text;
};

class ScreeningAfterAnEdit : public testing::TestWithParam<GridEdit> {};

TEST_P(ScreeningAfterAnEdit, IsTheScreeningOfTheEditedGrid)
{
    const GridEdit& edit = GetParam();
    GridModel grid = gridOf(mixedItems());
    const auto base = std::make_shared<const CapabilityScreening>(CapabilityScreening::fromGrid(grid, kLastHeaderRow, 1.33));
    grid.setTextAt(edit.row, edit.column, QString::fromLatin1(edit.text));
    const CapabilityScreening whole = CapabilityScreening::fromGrid(grid, kLastHeaderRow, 1.33);
    ASSERT_NE(textsOf(whole), textsOf(*base)) << "the edit changes the screening";

    const std::atomic<bool> never{false};
    const std::optional<CapabilityScreening> edited =
        ScreeningWork::ofColumn(grid, kLastHeaderRow, 1.33, base, edit.column).analyse(never);
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(textsOf(*edited), textsOf(whole));
    EXPECT_EQ(columnsOf(*edited), columnsOf(whole));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ScreeningAfterAnEdit,
    testing::Values(GridEdit{"a sample", kLastHeaderRow + 1, 1, "10.4"},
                    GridEdit{"a limit", kLastHeaderRow - 1, 3, "8"},
                    GridEdit{"a name cleared: no item", 0, 2, ""},
                    GridEdit{"a sample in a column without any", kLastHeaderRow + 1, 5, "5"}),
    [](const testing::TestParamInfo<GridEdit>& info) { return std::to_string(info.index); });

TEST(ScreeningWork, DroppedWorkGivesNoScreening)
{
    const std::atomic<bool> dropped{true};
    EXPECT_FALSE(ScreeningWork::ofGrid(gridOf(mixedItems()), kLastHeaderRow, 1.33).analyse(dropped).has_value());
}

TEST(BackgroundScreening, OnlyTheWorkStartedLastReports)
{
    BackgroundScreening background;
    std::vector<std::shared_ptr<const CapabilityScreening>> reports;
    QObject::connect(&background, &BackgroundScreening::finished,
                     [&reports](std::shared_ptr<const CapabilityScreening> s) { reports.push_back(std::move(s)); });
    background.start(ScreeningWork::ofGrid(gridOf(mixedItems()), kLastHeaderRow, 1.33));
    background.start(ScreeningWork::ofGrid(gridOf({{"other", normalSample(12, 3, 0.1), "4", "2"}}), kLastHeaderRow, 1.33));
    EXPECT_TRUE(background.pending());
    // Both works end; what they report reaches this thread through its events.
    BackgroundScreening::pool().waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(background.pending());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(order(*reports[0]), QStringList{"other"});

    background.start(ScreeningWork::ofGrid(gridOf(mixedItems()), kLastHeaderRow, 1.33));
    background.drop();
    BackgroundScreening::pool().waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(background.pending());
    EXPECT_EQ(reports.size(), 1u) << "dropped work reports nothing";
}

}  // namespace
}  // namespace korvix
