/*
 * Checks figures split by station and by month on their way from a run to the user: the stations
 * menu, the trend window, the screening window, an item's report, and the saved or printed files.
 * A run or a trend leaves its breakdown in the workspace, and the windows and exports take it from
 * there. The next run replaces it, so several tests run again without stations or trend to check
 * that nothing of it is left. File and print dialogs are answered in advance through
 * ScriptedDialogs, and the files are then read back.
 */
#include "CpkTestSystem.h"
#include "PdfReadBack.h"
#include "ScriptedDialogs.h"
#include "WorkbookReadBack.h"
#include "cpk/charts/ScreeningTableModel.h"
#include "cpk/charts/StationScreening.h"
#include "cpk/chartview/StationFiguresPanel.h"
#include "cpk/chartview/TrendChartPanel.h"
#include "cpk/chartview/frmCapabilityChart.h"
#include "cpk/export/CpkPdfReport.h"
#include "cpk/export/CpkWorkbook.h"
#include "cpk/export/CpkWorkbookWriter.h"
#include "WaitForScreening.h"
#include "cpk/grid/GridTableModel.h"
#include "cpk/window/frmCapabilityScreening.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/grid/DateText.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/window/StationChooser.h"
#include "cpk/window/TrendWindow.h"
#include "cpk/window/frmAutoCpkKorvix.h"
#include "tsdb/Connection.h"

#include <QChart>
#include <QCoreApplication>
#include <QComboBox>
#include <QLineSeries>
#include <QPushButton>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace korvix {
namespace {

// The stations checked in the "Stations" menu, in the order checked, are
// the run's; what the QA database no longer offers is no longer chosen.
TEST(StationChooserMenu, TheOrderCheckedIsTheRunsOrder)
{
    test::CpkTestSystem system;
    system.build();
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        for (const char* address : {"10.0.0.5", "10.0.0.6"})
            qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES (?, 'L1', 'Bay', 'S', NULL)"), {QString::fromLatin1(address)});
    }
    test::ScriptedDialogs dialogs;
    frmAutoCpkKorvix window;
    StationChooser& chooser = window.stationChooser();
    ASSERT_EQ(chooser.menu()->actions().size(), 3);
    EXPECT_EQ(chooser.menu()->actions()[0]->text(), QStringLiteral("Localhost"));
    EXPECT_TRUE(window.controls().runStations().isEmpty());
    // As the user clicks the entries of the menu.
    chooser.menu()->actions()[2]->trigger();
    chooser.menu()->actions()[0]->trigger();
    chooser.menu()->actions()[1]->trigger();
    EXPECT_EQ(window.controls().runStations(),
              (QStringList{"[S]10.0.0.6", "Localhost", "[S]10.0.0.5"}));
    EXPECT_EQ(chooser.text(), QStringLiteral("Stations (3)"));
    // A second trigger unchecks the entry; the rest keep their order and are not sorted back into
    // menu order.
    chooser.menu()->actions()[0]->trigger();
    EXPECT_EQ(window.controls().runStations(), (QStringList{"[S]10.0.0.6", "[S]10.0.0.5"}));
    chooser.setEntries({QStringLiteral("[S]10.0.0.5")});
    EXPECT_EQ(window.controls().runStations(), (QStringList{"[S]10.0.0.5"}));
    EXPECT_TRUE(chooser.menu()->actions()[1]->isChecked());
    EXPECT_EQ(chooser.text(), QStringLiteral("Stations"));
}

// Two months of PS, and the Cpk window with PS from 2010-01-20 to
// 2010-02-28 typed into its boxes.
class TrendButton : public testing::Test {
protected:
    void SetUp() override
    {
        // Sets the function that writes workbooks, before the window exists; the test that saves
        // .xlsx files through the Save button relies on it.
        setCpkWorkbookWriter(&ExportWorkbook);
        test::addTwoMonthsOfPS(system);
        window = std::make_unique<frmAutoCpkKorvix>();
        window->findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("PS"));
        window->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(DateText::format(QDate(2010, 1, 20)));
        window->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(DateText::format(QDate(2010, 2, 28)));
    }

    test::CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<frmAutoCpkKorvix> window;
};

// The Trend button's "Cpk per month": the window of the trend shows the
// same figures as the trend table, and saves it as CSV and PDF pages.
TEST_F(TrendButton, CpkPerMonthInAWindowOfItsOwnSavedAsCsvAndPdf)
{
    // The range from 2010-01-20 to 2010-02-28 is cut at the month's end: the first period has the
    // 12 days from January 20 and the second all of February. A null result means that no trend
    // window came up, and the messages shown are then printed.
    TrendWindow* trend = window->Trend_Click(TrendPeriod::Month);
    ASSERT_NE(trend, nullptr) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    QTableWidget* table = trend->table();
    ASSERT_EQ(table->rowCount(), 1);
    ASSERT_EQ(table->columnCount(), 3);  // January, February, the flags
    EXPECT_EQ(table->verticalHeaderItem(0)->text(), QStringLiteral("Vo_1_1_1"));
    EXPECT_TRUE(table->item(0, 0)->text().endsWith(QStringLiteral("n = 24"))) << table->item(0, 0)->text().toStdString();
    EXPECT_TRUE(table->item(0, 1)->text().endsWith(QStringLiteral("n = 30"))) << table->item(0, 1)->text().toStdString();
    // The date boxes are given back.
    EXPECT_EQ(window->controls().toDateText(), DateText::format(QDate(2010, 2, 28)));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trend.csv"));
    dialogs.files.push_back(file);
    EXPECT_EQ(trend->saveCsv(), file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file is opened without QIODevice::Text, so readLine keeps the carriage return and the
    // line ends are checked too. The lines are read in turn: the header, then one line for the
    // item's Cpk and one for its n. The comma at the end of the n line is its empty Flag field.
    EXPECT_EQ(saved.readLine(), QByteArray("Item,Figure,2010-01-20..2010-01-31,2010-02-01..2010-02-28,Flag\r\n"));
    EXPECT_TRUE(saved.readLine().startsWith("Vo_1_1_1,Cpk,"));
    EXPECT_EQ(saved.readLine(), QByteArray("Vo_1_1_1,n,24,30,\r\n"));
    const QString pdf = dir.filePath(QStringLiteral("trend.pdf"));
    dialogs.files.push_back(pdf);
    EXPECT_EQ(trend->savePdf(), pdf) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    QFile pages(pdf);
    ASSERT_TRUE(pages.open(QIODevice::ReadOnly));
    EXPECT_EQ(PdfDocumentProblem(pages.readAll()), QString());
    delete trend;
}

// After a run over two stations the screening window has the stations'
// columns beside the combined figures and an item's report its table per
// station; the next run over one station shows neither.
TEST(StationFigures, ScreeningAndReportShowTheStationsOfARunOverSeveral)
{
    test::ScriptedDialogs dialogs;
    // The run has two items of six records each, which is where the 2 rows and the counts 6 and 12
    // below come from.
    test::SixRecordsOfPS run(2, QDate(2010, 1, 5));
    CpkValueControls& controls = run.controls;
    CpkWorkspace& ws = run.ws;
    GridTableModel gridModel(ws.dataShow());
    int openedColumn = -1;
    // Opening a row calls the function given here with the item's grid column; the test just
    // stores it and creates the report itself. -1 would remain if no row opened.
    frmCapabilityScreening screening([&openedColumn](int column) { openedColumn = column; }, nullptr);
    // The station columns come after the usual figures, so this count is also the index of the
    // first one.
    const int figureColumns = int(ScreeningCaptions().size());

    // Choosing Localhost twice makes a run over two stations from one log. Both halves hold the
    // same six samples, so a difference reported between them would come from the code.
    controls.chosenStations = {CpkWorkspace::kLocalhost, CpkWorkspace::kLocalhost};
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    ASSERT_EQ(ws.stationBreakdown().size(), 2u);
    screening.setScreening(CapabilityScreening::ofRun(ws, 1.33));
    const ScreeningTableModel& model = screening.model();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(screening.table().model()->columnCount(), figureColumns + int(StationScreeningCaptions().size()));
    EXPECT_EQ(model.headerData(figureColumns, Qt::Horizontal).toString(), QStringLiteral("Stations differ"));
    for (int r = 0; r < model.rowCount(); ++r) {
        // Rows are ordered by capability, not by grid column, so the role is asked which column,
        // and with it which breakdown, a row belongs to.
        const int column = model.data(model.index(r, 0), ScreeningTableModel::kGridColumnRole).toInt();
        const ItemByStation* item = BreakdownOfColumn(ws.stationBreakdown(), column);
        ASSERT_NE(item, nullptr) << "grid column " << column;
        EXPECT_EQ(model.data(model.index(r, 0)).toString(), item->item);
        // The same log read twice: the stations agree.
        EXPECT_EQ(model.data(model.index(r, figureColumns)).toString(), QString());
        EXPECT_EQ(model.data(model.index(r, figureColumns), Qt::ToolTipRole).toString(), QStringLiteral("The stations agree"));
        // Index 1 of the texts is the second station column, hence figureColumns + 1; the check
        // that follows keeps two empty strings from passing as equal.
        EXPECT_EQ(model.data(model.index(r, figureColumns + 1)).toString(), StationScreeningTexts(*item)[1]);
        EXPECT_FALSE(model.data(model.index(r, figureColumns + 1)).toString().isEmpty());
    }
    screening.openRow(0);
    const int column = openedColumn;
    ASSERT_GT(column, 0);

    {
        // The braces end this report before the next run changes the workspace it shows.
        frmCapabilityChart chart(ws, gridModel, column, nullptr);
        StationFiguresPanel& panel = chart.stations();
        EXPECT_FALSE(panel.isHidden());
        QTableWidget* table = panel.table();
        ASSERT_EQ(table->rowCount(), 3);  // all stations, then each
        ASSERT_EQ(table->columnCount(), 7);
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("n"));
        EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("All stations"));
        EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("12"));
        for (int r = 1; r <= 2; ++r) {
            EXPECT_EQ(table->item(r, 0)->text(), CpkWorkspace::kLocalhost);
            EXPECT_EQ(table->item(r, 1)->text(), QStringLiteral("6"));
            // Each station holds the same samples, so its figures are the combined ones.
            EXPECT_EQ(table->item(r, 2)->text(), table->item(0, 2)->text());
            EXPECT_EQ(table->item(r, 5)->text(), QString()) << "no mean differs";
        }
        EXPECT_TRUE(panel.tests()->text().startsWith(QStringLiteral("ANOVA p = "))) << panel.tests()->text().toStdString();
    }

    // An empty choice means a run over one station. The same screening window is used again, so
    // columns left over from the earlier run would show.
    controls.chosenStations.clear();
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    EXPECT_TRUE(ws.stationBreakdown().empty());
    screening.setScreening(CapabilityScreening::ofRun(ws, 1.33));
    ASSERT_EQ(screening.model().rowCount(), 2);
    EXPECT_EQ(screening.table().model()->columnCount(), figureColumns) << "no station columns of the earlier run";
    frmCapabilityChart chart(ws, gridModel, column, nullptr);
    EXPECT_TRUE(chart.stations().isHidden());
    EXPECT_EQ(chart.stations().table()->rowCount(), 0);
    EXPECT_TRUE(chart.stations().tests()->text().isEmpty());
}

// After the Trend button an item's report charts its Cpk per period as the
// trend found it, against the Cpk limit; after the next plain run it does not.
TEST_F(TrendButton, ItemsReportChartsItsCpkPerPeriodUntilTheNextRun)
{
    TrendWindow* trendWindow = window->Trend_Click(TrendPeriod::Month);
    ASSERT_NE(trendWindow, nullptr) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    // The trend belongs to the workspace and not to its window, so deleting the window leaves it
    // for the item's report.
    delete trendWindow;
    ASSERT_TRUE(window->workspace().trend().has_value());
    const CpkTrend trend = *window->workspace().trend();
    ASSERT_EQ(trend.items.size(), 1u);
    ASSERT_EQ(trend.periods.size(), 2u);

    ASSERT_TRUE(test::WaitForScreening(*window));
    window->Screening_Click()->openRow(0);
    frmCapabilityChart* report = window->findChild<frmCapabilityChart*>();
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->trend().isHidden());
    EXPECT_TRUE(report->stations().isHidden()) << "one station";
    QChart* chart = report->trend().chart();
    QLineSeries* cpk = nullptr;
    QLineSeries* limit = nullptr;
    // The series are told apart by name. qobject_cast gives null for a series that isn't a
    // QLineSeries, so the asserts below catch a missing one and a wrong kind alike.
    for (QAbstractSeries* series : chart->series()) {
        if (series->name() == QStringLiteral("Cpk"))
            cpk = qobject_cast<QLineSeries*>(series);
        if (series->name() == QStringLiteral("Cpk Limit"))
            limit = qobject_cast<QLineSeries*>(series);
    }
    ASSERT_NE(cpk, nullptr);
    ASSERT_NE(limit, nullptr);
    ASSERT_EQ(cpk->count(), 2);
    // Periods are drawn at x = 1, 2 and so on, so January's Cpk is at (1, cpk) and February's at
    // (2, cpk). A period's cpk can be empty, and reading an empty optional is undefined, hence the
    // assert first.
    for (int p = 0; p < 2; ++p) {
        ASSERT_TRUE(trend.items[0].cells[std::size_t(p)].cpk) << "period " << p;
        EXPECT_EQ(cpk->at(p), QPointF(p + 1, *trend.items[0].cells[std::size_t(p)].cpk));
    }
    EXPECT_DOUBLE_EQ(limit->at(0).y(), trend.limit);
    EXPECT_EQ(chart->title().startsWith(QStringLiteral("Cpk per period")), true) << chart->title().toStdString();

    // A plain run closes the report and keeps no trend; its item's report has none.
    window->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window->workspace().trend().has_value());
    EXPECT_FALSE(report->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop deletes the closed report
    // findChild could otherwise hand back the old report, and the checks below would look at the
    // wrong one.
    ASSERT_EQ(window->findChild<frmCapabilityChart*>(), nullptr);
    ASSERT_TRUE(test::WaitForScreening(*window));
    window->Screening_Click()->openRow(0);
    report = window->findChild<frmCapabilityChart*>();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->trend().isHidden());
    EXPECT_TRUE(report->trend().chart()->series().isEmpty());
}

// Gives the names in workbook order, so comparing the list checks the order of the tabs as well.
QStringList sheetNames(const QString& workbook)
{
    QStringList names;
    for (const QJsonValue& sheet : test::readWorkbook(workbook))
        names << sheet[QStringLiteral("name")].toString();
    return names;
}

// The text of every page printed to `pdf` by clicking `print`, on one line.
QString printedText(test::ScriptedDialogs& dialogs, QPushButton* print, const QString& pdf)
{
    dialogs.prints = {pdf};
    print->click();
    // EXPECT and not ASSERT: gtest's fatal checks return without a value and so compile only in
    // void functions.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    // simplified() turns line breaks and runs of spaces into single spaces, so a caption and its
    // value can be searched as one phrase.
    return test::pdfPageText(pdf, 0, true).simplified();
}

// The Save button after the Trend button writes the trend's sheet beside
// the grid of its last period, and an item's printed report charts its Cpk
// per period; after the next plain run neither has the trend.
TEST_F(TrendButton, SaveAndPrintCarryTheTrendUntilTheNextRun)
{
    TrendWindow* trendWindow = window->Trend_Click(TrendPeriod::Month);
    ASSERT_NE(trendWindow, nullptr) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    delete trendWindow;
    const std::vector<QStringList> table = TrendTable(*window->workspace().trend());
    QTemporaryDir dir;
    const auto saveAs = [&](const char* name) {
        const QString file = dir.filePath(QLatin1String(name));
        dialogs.files.push_back(file);
        window->findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
        return file;
    };
    const QString withTrend = saveAs("trend.xlsx");
    // The screening's sheet is expected though the test hasn't waited for the screening yet, so
    // saving can't depend on that wait.
    EXPECT_EQ(sheetNames(withTrend), (QStringList{"Sheet1", "Sheet2", "Sheet3", "Trend", "Screening"}));
    const QJsonArray sheets = test::readWorkbook(withTrend);
    // Sheet index 3 is Trend, counted from 0. Cell C1 is table[0][2], January's caption, C2 its
    // Cpk in table[1][2], and D3 February's sample count, the 30 that the CSV has too.
    EXPECT_EQ(test::cellOf(sheets, 3, "C1")["value"].toString(), table[0][2]);
    EXPECT_DOUBLE_EQ(test::cellOf(sheets, 3, "C2")["value"].toDouble(), table[1][2].toDouble());
    EXPECT_EQ(test::cellOf(sheets, 3, "D3")["value"].toInt(), 30);

    ASSERT_TRUE(test::WaitForScreening(*window));
    window->Screening_Click()->openRow(0);
    frmCapabilityChart* report = window->findChild<frmCapabilityChart*>();
    ASSERT_NE(report, nullptr);
    const QString printed =
        printedText(dialogs, report->findChild<QPushButton*>(QStringLiteral("cmdPrint")), dir.filePath("trend.pdf"));
    EXPECT_TRUE(printed.contains(QStringLiteral("Cpk per period"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Period: 1 = %1, 2 = %2").arg(table[0][2], table[0][3])))
        << printed.toStdString();

    window->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    ASSERT_FALSE(window->workspace().trend().has_value());
    EXPECT_EQ(sheetNames(saveAs("plain.xlsx")), (QStringList{"Sheet1", "Sheet2", "Sheet3", "Screening"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the run closed the report
    ASSERT_TRUE(test::WaitForScreening(*window));
    window->Screening_Click()->openRow(0);
    report = window->findChild<frmCapabilityChart*>();
    ASSERT_NE(report, nullptr);
    const QString plain =
        printedText(dialogs, report->findChild<QPushButton*>(QStringLiteral("cmdPrint")), dir.filePath("plain.pdf"));
    // Finding the title first shows that the page text was read, so the missing chart isn't due to
    // an empty page.
    EXPECT_TRUE(plain.contains(QStringLiteral("Capability report"))) << plain.toStdString();
    EXPECT_FALSE(plain.contains(QStringLiteral("Cpk per period"))) << plain.toStdString();
}

// After a run over two stations the screening window prints the stations'
// columns and each item's figures per station, and an item's printed report
// its table per station; after a run over one station neither does.
TEST(StationFigures, PrintedScreeningAndReportShowTheStations)
{
    test::ScriptedDialogs dialogs;
    test::SixRecordsOfPS run(2, QDate(2010, 1, 5));
    GridTableModel gridModel(run.ws.dataShow());
    frmCapabilityScreening screening([](int) {}, nullptr);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QStringList stations;
        // Says whether the station texts have to be on the pages; the same texts are looked for in
        // both cases and the result is compared with it.
        bool split;
    };
    // The order of the cases matters: the screening window is shared, so the run over one station
    // also shows that the earlier station pages are dropped.
    for (const Case& c : {Case{"two stations", {CpkWorkspace::kLocalhost, CpkWorkspace::kLocalhost}, true},
                          Case{"one station", {}, false}}) {
        SCOPED_TRACE(c.name);
        run.controls.chosenStations = c.stations;
        ASSERT_EQ(run.ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << run.controls.info.toStdString();
        screening.setScreening(CapabilityScreening::ofRun(run.ws, 1.33));
        const QString table = printedText(dialogs, screening.findChild<QPushButton*>(QStringLiteral("cmdPrint")),
                                          dir.filePath(QStringLiteral("%1 screening.pdf").arg(c.name)));
        EXPECT_TRUE(table.contains(QStringLiteral("Capability screening: screening, worst first"))) << table.toStdString();
        // Texts like "Vo_1_1_1 All stations 12" join the item, the row's name and its n, here 6 +
        // 6.
        for (const char* text : {"Stations differ", "Bartlett p", "Capability screening: screening per station",
                                 "Vo_1_1_1 All stations 12", "Vo_1_1_2 Localhost 6"})
            EXPECT_EQ(table.contains(QLatin1String(text)), c.split) << text << "\n" << table.toStdString();

        // Column 1 of the grid is Vo_1_1_1. The report lives within one pass of the loop, so it is
        // gone before the next run.
        frmCapabilityChart chart(run.ws, gridModel, 1, nullptr);
        const QString page = printedText(dialogs, chart.findChild<QPushButton*>(QStringLiteral("cmdPrint")),
                                         dir.filePath(QStringLiteral("%1 report.pdf").arg(c.name)));
        EXPECT_TRUE(page.contains(QStringLiteral("Capability report: Vo_1_1_1"))) << page.toStdString();
        for (const char* text : {"Per station", "All stations 12", "Localhost 6", "ANOVA p ="})
            EXPECT_EQ(page.contains(QLatin1String(text)), c.split) << text << "\n" << page.toStdString();
    }
}

}  // namespace
}  // namespace korvix
