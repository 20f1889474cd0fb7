/*
 * Runs capability studies on prepared PS records, saves them as a workbook, a PDF or a report, and
 * reads the file back to compare its cells and text with what the workspace holds. Each test runs
 * first, saves second and compares third; the means, sigmas, Cpk values and p-values it expects
 * are the workspace's own. One fixture supplies two stations, the other two months of data. Three
 * of the four tests then run the same workspace again in a plainer way, to show that nothing of
 * the earlier run reaches the next file.
 */
#include "CpkTestSystem.h"
#include "PdfReadBack.h"
#include "ScriptedDialogs.h"
#include "WorkbookReadBack.h"
#include "cpk/charts/StationScreening.h"
#include "cpk/export/CapabilityReport.h"
#include "cpk/export/CpkPdfReport.h"
#include "cpk/export/CpkSave.h"
#include "cpk/export/CpkWorkbook.h"
#include "cpk/export/CpkWorkbookWriter.h"
#include "cpk/grid/DateText.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace korvix {
namespace {

// Finds a sheet by name, not by position. If none has the name, the empty object turns later
// look-ups into empty values, so a missing sheet fails the comparisons instead of stopping the
// test. Checks that a cell is absent therefore stand beside checks of cells that must be there.
QJsonObject cellsOfSheet(const QJsonArray& sheets, const QString& name)
{
    for (const QJsonValue& sheet : sheets)
        if (sheet[QStringLiteral("name")].toString() == name)
            return sheet[QStringLiteral("cells")].toObject();
    return {};
}

// The names keep the order of the array, so comparing the list checks which sheets exist and also
// how they are arranged.
QStringList sheetNames(const QJsonArray& sheets)
{
    QStringList names;
    for (const QJsonValue& sheet : sheets)
        names << sheet[QStringLiteral("name")].toString();
    return names;
}

// Counts up from A: 8 gives "I", and 22 gives "W", the furthest column asked for here (8 screening
// columns and 14 station captions before it).
QString columnLetter(int column)  // 0: "A"; the sheets here stay below "Z"
{
    return QString(QChar(u'A' + column));
}

// The line of `text` from `at` to its end.
QString lineAt(const QString& text, qsizetype at)
{
    // On the last line indexOf finds no newline and returns -1; the length is then negative, which
    // mid() takes as everything up to the end.
    return text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
}

// Two loads of PS read from "two stations" (the same log twice): two
// items, each split 6 and 6.
class TwoStationRun : public testing::Test {
protected:
    void SetUp() override
    {
        InstallPdfReport();
        // SaveCpkResults is handed a path and no writer, so the PDF and workbook writers have to
        // be registered before the first save.
        setCpkWorkbookWriter(&ExportWorkbook);
        run.controls.chosenStations = {CpkWorkspace::kLocalhost, CpkWorkspace::kLocalhost};
        ASSERT_EQ(run.ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << run.controls.info.toStdString();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on two
        // items being there.
        ASSERT_EQ(run.ws.stationBreakdown().size(), 2u);
    }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Returns a reference, so there is no neutral value for an unknown name: it throws, and the
    // test fails with the name in the message. Callers finish with the reference before
    // runOneStation() replaces the breakdown.
    const ItemByStation& itemNamed(const QString& name) const
    {
        for (const ItemByStation& item : run.ws.stationBreakdown())
            if (item.item == name)
                return item;
        throw std::invalid_argument(name.toStdString());
    }
    // Runs the same workspace again instead of a fresh one, since only then could columns or pages
    // of the two-station run linger. The empty breakdown is asserted first, so that the save which
    // follows really is that of a run of one station.
    void runOneStation()
    {
        run.controls.chosenStations.clear();
        ASSERT_EQ(run.ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << run.controls.info.toStdString();
        ASSERT_TRUE(run.ws.stationBreakdown().empty());
    }

    // Members are constructed in this order and destroyed in reverse, so the scripted dialogs
    // exist for the whole life of the workspace inside `run`.
    test::ScriptedDialogs dialogs;
    test::SixRecordsOfPS run{2, QDate(2010, 1, 5)};
    QTemporaryDir dir;
};

// The workbook's "Screening" sheet: after each item's figures, whether the
// stations differ, the tests' p-values, and per station its n, mean, sigma,
// Cpk and marks, as numbers in full; after a run of one station the sheet
// has the screening's columns alone.
TEST_F(TwoStationRun, ScreeningSheetHoldsTheFiguresPerStation)
{
    const QJsonObject cells =
        cellsOfSheet(test::readWorkbook(SaveCpkResults(run.ws, file("two.xlsx"), false)), QStringLiteral("Screening"));
    const QStringList captions{"Stations differ", "ANOVA p",         "Brown-Forsythe p", "Bartlett p",
                               "Localhost n",     "Localhost Mean",  "Localhost Sigma",  "Localhost Cpk",
                               "Localhost differs", "Localhost n",   "Localhost Mean",   "Localhost Sigma",
                               "Localhost Cpk",   "Localhost differs"};
    const int first = int(ScreeningCaptions().size());  // column I
    for (int c = 0; c < captions.size(); ++c)
        EXPECT_EQ(cells[columnLetter(first + c) + "1"]["value"].toString(), captions[c]) << "caption " << c;
    EXPECT_FALSE(cells.contains(columnLetter(first + int(captions.size())) + "1"));

    // Rows 2 and 3 hold the two items. The sheet's order is not assumed: column A names the item
    // whose figures the row is compared with.
    for (int row = 2; row <= 3; ++row) {
        const auto at = [&](int c) { return cells[columnLetter(c) + QString::number(row)].toObject(); };
        const ItemByStation& item = itemNamed(at(0)["value"].toString());
        SCOPED_TRACE(item.item.toStdString());
        // The same log twice: the stations agree, so nothing differs.
        EXPECT_FALSE(cells.contains(columnLetter(first) + QString::number(row)));
        // In the order of the captions, so test t stands in column first + 1 + t: J, K and L.
        const stats::GroupTest* tests[] = {&item.tests.anova, &item.tests.brownForsythe, &item.tests.bartlett};
        for (int t = 0; t < 3; ++t) {
            ASSERT_TRUE(tests[t]->defined) << "test " << t;
            // The type is checked as well as the value, because a p-value saved as text could look
            // the same in the sheet and yet not be usable as a number.
            EXPECT_EQ(at(first + 1 + t)["type"].toString(), QStringLiteral("n"));
            EXPECT_DOUBLE_EQ(at(first + 1 + t)["value"].toDouble(), tests[t]->pValue) << "test " << t;
        }
        for (int s = 0; s < 2; ++s) {
            const StationFigures& station = item.stations[std::size_t(s)];
            // Each station takes five columns after the item's four: station 0 starts at 8 + 4 =
            // 12 (M), station 1 at 17 (R).
            const int base = first + 4 + 5 * s;
            EXPECT_EQ(at(base)["value"].toInt(), 6);
            EXPECT_DOUBLE_EQ(at(base + 1)["value"].toDouble(), station.mean);
            EXPECT_DOUBLE_EQ(at(base + 2)["value"].toDouble(), station.sigma);
            // The Cpk is optional, so its presence is asserted before it is dereferenced.
            ASSERT_TRUE(station.cpk);
            EXPECT_DOUBLE_EQ(at(base + 3)["value"].toDouble(), *station.cpk);
            EXPECT_TRUE(at(base + 4).isEmpty()) << "no mark set";
        }
    }

    runOneStation();
    const QJsonObject alone =
        cellsOfSheet(test::readWorkbook(SaveCpkResults(run.ws, file("one.xlsx"), false)), QStringLiteral("Screening"));
    // H1 proves that the sheet was found and still ends with its own last caption; the missing I1
    // would mean little without it.
    EXPECT_EQ(alone["H1"]["value"].toString(), QStringLiteral("Marks"));
    EXPECT_FALSE(alone.contains(QStringLiteral("I1"))) << "no station columns of the earlier run";
}

// The PDF save's screening pages: the stations' columns beside each item's
// figures, then a page of each item's figures per station; a run of one
// station prints neither.
TEST_F(TwoStationRun, PdfScreeningPagesShowTheFiguresPerStation)
{
    const QString pdf = SaveCpkResults(run.ws, file("two.pdf"), false);
    const QString first = test::pdfPageText(pdf, 1, true);
    for (const QString& caption : StationScreeningCaptions())
        EXPECT_TRUE(first.contains(caption)) << caption.toStdString() << "\n" << first.toStdString();
    for (const ItemByStation& item : run.ws.stationBreakdown()) {
        // MultilineOption lets ^ match at the start of any line, and \b stops the name from
        // matching a longer one: Vo_1_1_1 is not found in Vo_1_1_10.
        const qsizetype at = first.indexOf(QRegularExpression(QStringLiteral("^\\s*%1\\b").arg(item.item),
                                                              QRegularExpression::MultilineOption));
        ASSERT_GE(at, 0) << item.item.toStdString() << " missing:\n" << first.toStdString();
        // Rounded to four decimals, as the page prints it, and looked for only in the item's own
        // line, so another item's p-value can't satisfy the check.
        const QString p = QString::number(item.tests.anova.pValue, 'f', 4);
        EXPECT_TRUE(lineAt(first, at).contains(p)) << "ANOVA p " << p.toStdString() << " not on\n"
                                                   << lineAt(first, at).toStdString();
    }

    const QString second = test::pdfPageText(pdf, 2, true);
    EXPECT_TRUE(second.contains(QStringLiteral("Cpk of PS: screening per station"))) << second.toStdString();
    for (const ItemByStation& item : run.ws.stationBreakdown()) {
        // The combined row, then one per station, each led by the item.
        const QRegularExpression all(QStringLiteral("%1\\s+All stations\\s+12\\s").arg(item.item));
        // The mean of station 0 serves both rows, since both stations read the same log. The
        // pattern must therefore match twice for each item, while the combined row has 6 + 6 = 12
        // records.
        const QRegularExpression station(QStringLiteral("%1\\s+Localhost\\s+6\\s+%2")
                                             .arg(item.item, QString::number(item.stations[0].mean, 'f', 3)));
        EXPECT_TRUE(second.contains(all)) << item.item.toStdString() << "\n" << second.toStdString();
        EXPECT_EQ(second.count(station), 2) << item.item.toStdString() << "\n" << second.toStdString();
    }

    runOneStation();
    const QString alone = test::pdfPageText(SaveCpkResults(run.ws, file("one.pdf"), false), 0, true);
    EXPECT_TRUE(alone.contains(QStringLiteral("screening, worst first")));
    for (const char* text : {"Stations differ", "per station", "Localhost"})
        EXPECT_FALSE(alone.contains(QLatin1String(text))) << text << "\n" << alone.toStdString();
}

// The capability report's item pages: the item's figures per station with
// the tests' p-values below its charts.
TEST_F(TwoStationRun, ItemPagesShowTheFiguresPerStation)
{
    CapabilityReportOptions options;
    options.title = QStringLiteral("Report");
    options.allItems = true;
    options.stations = run.ws.stationBreakdown();
    const QString pdf = file("report.pdf");
    QString error;
    ASSERT_TRUE(ExportCapabilityReport(AnalyseWorkspaceItems(run.ws), options, pdf, &error)) << error.toStdString();
    ASSERT_EQ(test::pdfPageCount(pdf), 4);  // the screening, the stations, two items
    for (int page = 3; page <= 4; ++page) {
        const QString text = test::pdfPageText(pdf, page);
        // The order of the item pages is not assumed. A page not titled Vo_1_1_1 is taken for
        // Vo_1_1_2, and the title check below confirms that choice.
        const ItemByStation& item =
            itemNamed(text.contains(QStringLiteral("Report: Vo_1_1_1")) ? QStringLiteral("Vo_1_1_1") : QStringLiteral("Vo_1_1_2"));
        SCOPED_TRACE(item.item.toStdString());
        EXPECT_TRUE(text.contains(QStringLiteral("Report: %1").arg(item.item))) << text.toStdString();
        for (const char* caption : {"Per station", "All stations", "Mean differs", "Sigma differs"})
            EXPECT_TRUE(text.contains(QLatin1String(caption))) << caption << "\n" << text.toStdString();
        // Once for each station's row; the combined row is led by "All stations" instead.
        EXPECT_EQ(text.count(CpkWorkspace::kLocalhost), 2) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("ANOVA p = %1").arg(item.tests.anova.pValue, 0, 'f', 4)))
            << text.toStdString();
    }
}

// Two months of PS and a workspace choosing PS from 2010-01-20 to 2010-02-28.
class TrendRun : public testing::Test {
protected:
    void SetUp() override
    {
        InstallPdfReport();
        setCpkWorkbookWriter(&ExportWorkbook);
        test::addTwoMonthsOfPS(system);
        ws.OpenWorkspace();
        controls.program = QStringLiteral("PS");
        controls.fromDate = DateText::format(QDate(2010, 1, 20));
        controls.toDate = DateText::format(QDate(2010, 2, 28));
    }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // `ws` is constructed from `controls`, so `controls` has to be declared before it.
    test::CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    CpkValueControls controls;
    CpkWorkspace ws{controls};
    QTemporaryDir dir;
};

// The trend is saved with the run it belongs to (its last period's), and
// each item's report page charts its Cpk per period; a plain run after it
// saves and reports no trend.
TEST_F(TrendRun, SavedAndChartedWithItsRunAndNotAfterAPlainOne)
{
    // The chosen dates cut the months short: January counts from the 20th only, which gives the
    // periods 2010-01-20..2010-01-31 and 2010-02-01..2010-02-28.
    ASSERT_TRUE(RunCpkTrend(ws, TrendSettings{TrendPeriod::Month})) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(ws.trend());
    const CpkTrend trend = *ws.trend();
    ASSERT_EQ(trend.periods.size(), 2u);
    ASSERT_EQ(trend.items.size(), 1u);

    const QJsonArray sheets = test::readWorkbook(SaveCpkResults(ws, file("trend.xlsx"), false));
    EXPECT_EQ(sheetNames(sheets), (QStringList{"Sheet1", "Sheet2", "Sheet3", "Trend", "Screening"}));
    const QJsonObject cells = cellsOfSheet(sheets, QStringLiteral("Trend"));
    EXPECT_EQ(cells["C1"]["value"].toString(), QStringLiteral("2010-01-20..2010-01-31"));
    EXPECT_EQ(cells["A2"]["value"].toString(), trend.items[0].item);
    for (int p = 0; p < 2; ++p) {
        const TrendCell& cell = trend.items[0].cells[std::size_t(p)];
        ASSERT_TRUE(cell.cpk) << "period " << p;
        // Periods start in column C, so p = 0 is C and p = 1 is D. Row 2 holds the item's Cpk and
        // row 3 the number of samples behind it.
        EXPECT_DOUBLE_EQ(cells[columnLetter(2 + p) + "2"]["value"].toDouble(), *cell.cpk) << "period " << p;
        EXPECT_EQ(cells[columnLetter(2 + p) + "3"]["value"].toInt(), cell.n) << "period " << p;
    }

    CapabilityReportOptions options;
    options.title = QStringLiteral("Report");
    options.allItems = true;
    options.trend = ws.trend();
    const QString pdf = file("trend.pdf");
    QString error;
    ASSERT_TRUE(ExportCapabilityReport(AnalyseWorkspaceItems(ws), options, pdf, &error)) << error.toStdString();
    // Page 1 is the screening. With one station no page of stations comes between, so the only
    // item is on page 2.
    const QString page = test::pdfPageText(pdf, 2);
    EXPECT_TRUE(page.contains(QStringLiteral("Cpk per period"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Period: 1 = 2010-01-20..2010-01-31, 2 = 2010-02-01..2010-02-28")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Cpk Limit"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("Per station"))) << "one station";

    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    ASSERT_FALSE(ws.trend());
    EXPECT_EQ(sheetNames(test::readWorkbook(SaveCpkResults(ws, file("plain.xlsx"), false))),
              (QStringList{"Sheet1", "Sheet2", "Sheet3", "Screening"}));
    // `options` still holds the trend of the earlier run, so it is set again from the workspace,
    // which has none now. The report is written to the same path as before.
    options.trend = ws.trend();
    ASSERT_TRUE(ExportCapabilityReport(AnalyseWorkspaceItems(ws), options, pdf, &error)) << error.toStdString();
    EXPECT_FALSE(test::pdfPageText(pdf, 0).contains(QStringLiteral("Cpk per period")));
}

}  // namespace
}  // namespace korvix
