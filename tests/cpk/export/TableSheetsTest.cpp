/*
 * Saves a run of one station and then a run of two from the same workspace, and reads both
 * workbooks back to check which sheets they hold, in what order, and that numeric text arrives as
 * numbers. A separate test needs no workspace: it passes a small table to the aligned and the
 * comma-separated text writers and compares the whole output.
 */
#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "WorkbookReadBack.h"
#include "cpk/export/CpkSave.h"
#include "cpk/export/CpkWorkbook.h"
#include "cpk/export/CpkWorkbookWriter.h"
#include "cpk/export/TextTable.h"
#include "cpk/grid/DateText.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvix {
namespace {

// Gives the first sheet of that name, or an empty object, whose cells then read as empty values
// and fail the comparisons.
QJsonObject sheetNamed(const QJsonArray& sheets, const QString& name)
{
    for (const QJsonValue& sheet : sheets)
        if (sheet[QStringLiteral("name")].toString() == name)
            return sheet.toObject();
    return {};
}

// A run over several stations saves its figures per station as a sheet
// "Stations" after the grid's; more tables (the trend) follow; a run of one
// station saves the sheets it always had.
TEST(TableSheets, StationsAndTrendFollowTheGridsSheets)
{
    test::ScriptedDialogs dialogs;
    setCpkWorkbookWriter(&ExportWorkbook);
    test::SixRecordsOfPS run(2, QDate(2010, 1, 5));
    CpkValueControls& controls = run.controls;
    CpkWorkspace& ws = run.ws;
    QTemporaryDir dir;

    // No stations are chosen yet, so this first run has no breakdown and its workbook gets no
    // "Stations" sheet.
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    const QString alone = SaveCpkResults(ws, dir.filePath(QStringLiteral("alone.xlsx")), false);
    QStringList names;
    for (const QJsonValue& sheet : test::readWorkbook(alone))
        names << sheet[QStringLiteral("name")].toString();
    EXPECT_EQ(names, (QStringList{"Sheet1", "Sheet2", "Sheet3", "Screening"}));

    controls.chosenStations = {CpkWorkspace::kLocalhost, CpkWorkspace::kLocalhost};
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    // Every cell is handed over as text. The checks at the end expect "1.5" to be read back as a
    // number and the caption with the two dates to stay text.
    const std::vector<QStringList> trend{{"Item", "Figure", "2010-01-05..2010-01-05", "Flag"},
                                         {"Vo_1_1_1", "Cpk", "1.5", ""}};
    const QString both = SaveCpkResults(ws, dir.filePath(QStringLiteral("both.xlsx")), false, {{"Trend", trend}});
    const QJsonArray sheets = test::readWorkbook(both);
    names.clear();
    for (const QJsonValue& sheet : sheets)
        names << sheet[QStringLiteral("name")].toString();
    EXPECT_EQ(names, (QStringList{"Sheet1", "Sheet2", "Sheet3", "Stations", "Trend", "Screening"}));

    // Row r of the table is row r + 1 of the sheet: table[1][3] is D2. Row 2 is the first item
    // over all stations, 6 + 6 = 12 records, and row 3 its first station.
    const auto table = StationBreakdownTable(ws.stationBreakdown());
    const QJsonObject stations = sheetNamed(sheets, QStringLiteral("Stations"))[QStringLiteral("cells")].toObject();
    EXPECT_EQ(stations["A1"]["value"].toString(), table[0][0]);
    EXPECT_EQ(stations["B3"]["value"].toString(), QStringLiteral("Localhost"));
    // Numbers as numbers, in full.
    EXPECT_EQ(stations["C2"]["type"].toString(), QStringLiteral("n"));
    EXPECT_EQ(stations["C2"]["value"].toInt(), 12);
    EXPECT_DOUBLE_EQ(stations["D2"]["value"].toDouble(), table[1][3].toDouble());
    const QJsonObject trendCells = sheetNamed(sheets, QStringLiteral("Trend"))[QStringLiteral("cells")].toObject();
    EXPECT_DOUBLE_EQ(trendCells["C2"]["value"].toDouble(), 1.5);
    EXPECT_EQ(trendCells["C1"]["value"].toString(), QStringLiteral("2010-01-05..2010-01-05"));
}

TEST(TextTables, AlignedAndCommaSeparated)
{
    const std::vector<QStringList> rows{{"Item", "Station", "n"}, {"Vo_1", "A, the first", "12"}, {"Vo_1", "B \"2\"", ""}};
    // The second column is as wide as "A, the first", and the n column is aligned to the right.
    // The last row ends without padding, as its last cell is empty.
    EXPECT_EQ(AlignedText(rows, 2), QStringLiteral("Item  Station        n\n"
                                                   "Vo_1  A, the first  12\n"
                                                   "Vo_1  B \"2\"\n"));
    // Cells with a comma or a quote are quoted, and inner quotes are doubled. The empty last cell
    // still leaves its comma, and the last row too ends in CR LF.
    EXPECT_EQ(CsvText(rows), QStringLiteral("Item,Station,n\r\nVo_1,\"A, the first\",12\r\nVo_1,\"B \"\"2\"\"\",\r\n"));
}

}  // namespace
}  // namespace korvix
