#include "CpkTestSystem.h"
#include "PdfReadBack.h"
#include "ScriptedDialogs.h"
#include "WaitForScreening.h"
#include "cpk/charts/BackgroundScreening.h"
#include "cpk/charts/ScreeningTableModel.h"
#include "cpk/chartview/CapabilityChartPanel.h"
#include "cpk/chartview/frmCapabilityChart.h"
#include "cpk/grid/DateText.h"
#include "cpk/grid/GridTableModel.h"
#include "cpk/gridview/GridTableView.h"
#include "cpk/stats/Distributions.h"
#include "cpk/window/frmAutoCpkKorvix.h"
#include "cpk/window/frmCapabilityScreening.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QImage>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <cmath>

namespace korvix {
namespace {

using test::CpkTestSystem;

const QDate kDay(2010, 1, 5);
constexpr int kRecords = 40;

template <typename W = QWidget>
W* child(QWidget& window, const char* name)
{
    return window.findChild<W*>(QString::fromLatin1(name));
}

// Near-normal samples (normal scores out of order) about `centre`.
double normalValue(int record, double centre, double sigma)
{
    const int i = (record * 7 + 3) % kRecords;  // a permutation of 0 .. 39
    return std::round((centre + sigma * stats::normalQuantile((i + 0.625) / (kRecords + 0.25))) * 1e6) / 1e6;
}

class ScreeningWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PS-1"), 2, 2);
        system.addProgram(QStringLiteral("PS-2"), 1, 1);
        // Vo_1_1_2 fails by its spread; Vo_1_2_1 is skewed (exponential
        // quantiles in every 30 records, the sample size), which the
        // normality test rejects; the others are near normal.
        system.addLog(QStringLiteral("PS-1"), kDay, 1, test::itemColumns(2, 2), kRecords, [](int r, int c) {
            const double centre = 5.0 * (c % 2 + 1);
            if (c == 2)
                return QVariant(std::round((centre - 0.2 + 0.08 * -std::log(1 - (r % 30 + 0.5) / 30)) * 1e6) / 1e6);
            return QVariant(normalValue(r, centre, c == 1 ? 0.3 : 0.05));
        });
        system.addLog(QStringLiteral("PS-2"), kDay, 1, test::itemColumns(1, 1), kRecords,
                      [](int r, int) { return QVariant(normalValue(r, 5.0, 0.04)); });
        system.build();
        system.cache({QStringLiteral("PS-1"), QStringLiteral("PS-2")});
        window = std::make_unique<frmAutoCpkKorvix>();
        window->show();
    }
    // A click on Run; its items are analysed after it, while events are processed.
    void startRun(const char* program)
    {
        child<QComboBox>(*window, "Combo1")->setCurrentText(QString::fromLatin1(program));
        child<QLineEdit>(*window, "Text1")->setText(DateText::format(kDay));
        child<QLineEdit>(*window, "Text2")->setText(DateText::format(kDay));
        child<QPushButton>(*window, "Command2")->click();
        ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    }
    // A run and its screening.
    void run(const char* program)
    {
        startRun(program);
        ASSERT_TRUE(test::WaitForScreening(*window));
    }
    // A committed edit of a sample cell, as the floating editor makes it.
    void editSample(int row, int column, const QString& text)
    {
        window->workspace().BeginCellEdit(row, column);
        window->workspace().dataShow().setTextAt(row, column, text);
        window->EditorClosed(true);
    }
    // The screening window's rows as they would be of the grid as it stands.
    void expectScreeningOfTheGrid(const frmCapabilityScreening& screening)
    {
        const CapabilityScreening expected = CapabilityScreening::fromGrid(
            window->workspace().dataShow(), window->workspace().state().lastHeaderRow, 1.33);
        const ScreeningTableModel& model = screening.model();
        ASSERT_EQ(model.rowCount(), int(expected.rows().size()));
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                EXPECT_EQ(model.data(model.index(r, c)).toString(), expected.rows()[std::size_t(r)].texts[c])
                    << "row " << r << ", column " << c;
    }
    // The grid's cells that carry a note (tooltip and mark): the name and
    // the Cpk of every non-normal item.
    int notedCells()
    {
        int noted = 0;
        for (int r = 0; r < gridModel().rowCount(); ++r)
            for (int c = 0; c < gridModel().columnCount(); ++c)
                noted += gridModel().data(gridModel().index(r, c), Qt::ToolTipRole).isValid()
                         || gridModel().data(gridModel().index(r, c), Qt::DecorationRole).isValid();
        return noted;
    }
    int nonNormalItems() const
    {
        int count = 0;
        for (const ScreeningRow& row : window->screening().rows())
            count += row.nonNormal;
        return count;
    }
    frmCapabilityScreening* openScreening()
    {
        child<QPushButton>(*window, "cmdScreening")->click();
        return window->findChild<frmCapabilityScreening*>();
    }
    static QStringList shownItems(const frmCapabilityScreening& screening)
    {
        QStringList names;
        const ScreeningTableModel& model = screening.model();
        for (int r = 0; r < model.rowCount(); ++r)
            names << model.data(model.index(r, 0)).toString();
        return names;
    }
    GridTableModel& gridModel() { return *child<GridTableView>(*window, "DataShow")->gridModel(); }

    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<frmAutoCpkKorvix> window;
};

TEST_F(ScreeningWindow, OffersNothingBeforeARunThenEveryItemWorstFirst)
{
    auto* button = child<QPushButton>(*window, "cmdScreening");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->toolTip().isEmpty());
    run("PS-1");
    EXPECT_TRUE(button->isEnabled());
    frmCapabilityScreening* screening = openScreening();
    ASSERT_NE(screening, nullptr);
    EXPECT_TRUE(screening->isVisible());
    EXPECT_EQ(screening->windowTitle(), QStringLiteral("Capability Screening"));

    // The rows are the screening of the grid as it stands, in its order.
    const CapabilityScreening expected = CapabilityScreening::fromGrid(
        window->workspace().dataShow(), window->workspace().state().lastHeaderRow, 1.33);
    QStringList order;
    for (const ScreeningRow& row : expected.rows())
        order << row.item->itemName;
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(shownItems(*screening), order);
    EXPECT_EQ(order.front(), QStringLiteral("Vo_1_1_2")) << "the failing item is the worst";
    const ScreeningTableModel& model = screening->model();
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            EXPECT_EQ(model.data(model.index(r, c)).toString(), expected.rows()[std::size_t(r)].texts[c]);
    EXPECT_EQ(child<QLabel>(*screening, "lblScreeningSummary")->text(), model.summary());
}

TEST_F(ScreeningWindow, FiltersShowFailingAndNonNormalItems)
{
    run("PS-1");
    frmCapabilityScreening* screening = openScreening();
    ASSERT_NE(screening, nullptr);
    auto* failing = child<QCheckBox>(*screening, "chkFailingOnly");
    auto* nonNormal = child<QCheckBox>(*screening, "chkNonNormalOnly");
    const auto expected = [&](bool failingOnly, bool nonNormalOnly) {
        QStringList names;
        for (const ScreeningRow& row : screening->model().screening().rows())
            if ((!failingOnly || row.failed || row.byChance) && (!nonNormalOnly || row.nonNormal))
                names << row.item->itemName;
        return names;
    };
    failing->click();
    EXPECT_EQ(shownItems(*screening), expected(true, false));
    EXPECT_TRUE(shownItems(*screening).contains("Vo_1_1_2"));
    EXPECT_FALSE(shownItems(*screening).contains("Vo_1_1_1"));
    failing->click();
    nonNormal->click();
    EXPECT_EQ(shownItems(*screening), QStringList{"Vo_1_2_1"});
    EXPECT_TRUE(child<QLabel>(*screening, "lblScreeningSummary")->text().endsWith(QStringLiteral("; 1 shown")));
    failing->click();  // both: failing and non-normal
    EXPECT_EQ(shownItems(*screening), expected(true, true));
    nonNormal->click();
    failing->click();
    EXPECT_EQ(shownItems(*screening).size(), 4);
}

TEST_F(ScreeningWindow, DoubleClickOpensThatItemsReport)
{
    run("PS-1");
    frmCapabilityScreening* screening = openScreening();
    ASSERT_NE(screening, nullptr);
    const ScreeningTableModel& model = screening->model();
    int skewed = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.rowAt(r)->item->itemName == QStringLiteral("Vo_1_2_1"))
            skewed = r;
    ASSERT_GE(skewed, 0);
    // A double-click as the mouse gives it: press, release, double-click, release.
    QTableView& table = screening->table();
    const QModelIndex cell = model.index(skewed, model.columnCount() - 1);
    table.scrollTo(cell);
    const QPointF at = table.visualRect(cell).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, table.viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &event);
    }
    frmCapabilityChart* report = window->findChild<frmCapabilityChart*>();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(report->windowTitle(), QStringLiteral("Capability Chart - Vo_1_2_1"));
    EXPECT_EQ(report->column(), model.rowAt(skewed)->item->column);
    EXPECT_TRUE(report->panel().data().capability.analysis.normality.rejected);
}

TEST_F(ScreeningWindow, ASecondRunShowsOnlyItsOwnItemsAndMarks)
{
    run("PS-1");
    frmCapabilityScreening* screening = openScreening();
    ASSERT_NE(screening, nullptr);
    ASSERT_EQ(shownItems(*screening).size(), 4);
    child<QCheckBox>(*screening, "chkFailingOnly")->click();
    ASSERT_FALSE(gridModel().data(gridModel().index(0, 3), Qt::ToolTipRole).toString().isEmpty());
    run("PS-2");
    child<QCheckBox>(*screening, "chkFailingOnly")->click();
    EXPECT_EQ(shownItems(*screening), QStringList{"Vo_1_1_1"});
    EXPECT_EQ(window->screening().rows().size(), 1u);
    // Column 3 held the first run's skewed item: no mark of it stays.
    for (int c = 0; c < gridModel().columnCount(); ++c) {
        EXPECT_FALSE(gridModel().data(gridModel().index(0, c), Qt::ToolTipRole).isValid()) << c;
        EXPECT_FALSE(gridModel().data(gridModel().index(0, c), Qt::DecorationRole).isValid()) << c;
    }
}

TEST_F(ScreeningWindow, TheGridMarksNonNormalItemsWithoutChangingACell)
{
    run("PS-1");
    const GridModel& grid = window->workspace().dataShow();
    const int cpkRow = window->workspace().loads().loadCount + 3;
    GridTableModel& model = gridModel();
    int marked = 0;
    for (int c = 1; c < grid.cols(); ++c) {
        const ScreeningRow* row = window->screening().rowOfColumn(c);
        const bool rejected = row && row->nonNormal;
        for (const int r : {0, cpkRow}) {
            SCOPED_TRACE(grid.textAt(0, c).toStdString());
            const QVariant tip = model.data(model.index(r, c), Qt::ToolTipRole);
            EXPECT_EQ(tip.isValid(), rejected);
            EXPECT_EQ(model.data(model.index(r, c), Qt::DecorationRole).isValid(), rejected);
            if (rejected) {
                EXPECT_TRUE(tip.toString().contains(QStringLiteral("doubtful"))) << tip.toString().toStdString();
            }
            // The text shown is the grid's own.
            EXPECT_EQ(model.data(model.index(r, c), Qt::DisplayRole).toString(), grid.textAt(r, c));
        }
        marked += rejected;
    }
    EXPECT_EQ(marked, 1);

    EXPECT_EQ(grid.textAt(0, 3), QStringLiteral("Vo_1_2_1"));

    // The text dump holds the grid's texts, the marked item's as well.
    const QString file = system.home() + QStringLiteral("/marked.txt");
    dialogs.files.push_back(file);
    child<QPushButton>(*window, "cmdSave")->click();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    QFile dump(file);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(dump.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), grid.rows());
    for (int r = 0; r < grid.rows(); ++r) {
        QString expected;
        for (int c = 0; c < grid.cols(); ++c)
            expected += grid.textAt(r, c) + QLatin1Char(',');
        EXPECT_EQ(lines[r], expected) << "row " << r;
    }
}

TEST_F(ScreeningWindow, FollowsAnEditOfTheGrid)
{
    run("PS-1");
    frmCapabilityScreening* screening = openScreening();
    ASSERT_NE(screening, nullptr);
    const int L = window->workspace().state().lastHeaderRow;
    const double before = *window->screening().rowOfColumn(1)->item->analysis.mean.value;
    ASSERT_EQ(notedCells(), 2) << "the skewed item's name and Cpk";
    ASSERT_EQ(nonNormalItems(), 1);
    // The first item's first sample, then the skewed item's samples made
    // normal: each edit analyses its column anew and keeps the others.
    editSample(L + 1, 1, QStringLiteral("9"));
    EXPECT_TRUE(window->screeningPending());
    EXPECT_EQ(screening->model().rowCount(), 0) << "nothing of the grid before the edit";
    ASSERT_TRUE(test::WaitForScreening(*window));
    const ScreeningRow* edited = window->screening().rowOfColumn(1);
    ASSERT_NE(edited, nullptr);
    EXPECT_NE(*edited->item->analysis.mean.value, before);
    expectScreeningOfTheGrid(*screening);
    EXPECT_EQ(notedCells(), 2 * nonNormalItems());

    // The skewed item's samples replaced by normal scores about its mean.
    ASSERT_TRUE(window->screening().rowOfColumn(3)->nonNormal);
    const double centre = *window->screening().rowOfColumn(3)->item->analysis.mean.value;
    const int n = window->workspace().dataShow().rows() - L - 1;
    for (int k = 0; k < n; ++k)
        editSample(L + 1 + k, 3,
                   QString::number(centre + 0.05 * stats::normalQuantile((k + 0.625) / (n + 0.25)), 'f', 6));
    ASSERT_TRUE(test::WaitForScreening(*window));
    expectScreeningOfTheGrid(*screening);
    EXPECT_FALSE(window->screening().rowOfColumn(3)->nonNormal);
    EXPECT_EQ(notedCells(), 2 * nonNormalItems()) << "the mark goes with the skew";
}

// Until the items of the grid as it stands are analysed, the screening
// window and the grid show none: not those of the grid before.
TEST_F(ScreeningWindow, WhileAnalysingShowsNothingOfTheGridBefore)
{
    run("PS-1");
    frmCapabilityScreening* screening = openScreening();
    ASSERT_NE(screening, nullptr);
    ASSERT_EQ(screening->model().rowCount(), 4);
    ASSERT_GT(notedCells(), 0);
    startRun("PS-2");
    // The analysis reports through the event loop, which has not run since.
    ASSERT_TRUE(window->screeningPending());
    EXPECT_TRUE(window->screening().rows().empty());
    EXPECT_EQ(screening->model().rowCount(), 0);
    EXPECT_EQ(child<QLabel>(*screening, "lblScreeningSummary")->text(), QStringLiteral("Analysing the items…"));
    EXPECT_FALSE(child<QPushButton>(*screening, "cmdPrint")->isEnabled());
    EXPECT_EQ(notedCells(), 0);
    ASSERT_TRUE(test::WaitForScreening(*window));
    EXPECT_EQ(shownItems(*screening), QStringList{"Vo_1_1_1"});
    expectScreeningOfTheGrid(*screening);
}

// An analysis of a grid that changed before it ended never shows: only the
// one of the grid as it stands reports.
TEST_F(ScreeningWindow, DropsTheResultOfAGridSinceChanged)
{
    int reports = 0;
    QObject::connect(window.get(), &frmAutoCpkKorvix::screeningReady, [&reports] { ++reports; });
    startRun("PS-1");
    ASSERT_TRUE(window->screeningPending());
    const int L = window->workspace().state().lastHeaderRow;
    editSample(L + 1, 1, QStringLiteral("9"));  // before the run's analysis could report
    ASSERT_TRUE(test::WaitForScreening(*window));
    // Every analysis started has ended and its report, if any, been delivered.
    BackgroundScreening::pool().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(window->screeningPending());
    const CapabilityScreening expected = CapabilityScreening::fromGrid(
        window->workspace().dataShow(), L, 1.33);
    ASSERT_EQ(window->screening().rows().size(), expected.rows().size());
    for (std::size_t r = 0; r < expected.rows().size(); ++r)
        EXPECT_EQ(window->screening().rows()[r].texts, expected.rows()[r].texts) << "row " << r;
    EXPECT_EQ(window->screening().rowOfColumn(1)->item->samples.front(), 9.0);
}

// The window goes while its items are analysed: the analysis ends on its
// own and reports to no one.
TEST_F(ScreeningWindow, ClosingTheWindowWhileAnalysingIsSafe)
{
    startRun("PS-1");
    QPointer<frmCapabilityScreening> screening = openScreening();
    // One pass of the events reads the columns and starts their analysis,
    // whose report could come at the next pass at the earliest.
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->screeningPending());
    window->close();
    window.reset();
    EXPECT_TRUE(screening.isNull());
    BackgroundScreening::pool().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A new window screens its own run.
    window = std::make_unique<frmAutoCpkKorvix>();
    window->show();
    run("PS-2");
    EXPECT_EQ(window->screening().rows().size(), 1u);
}

TEST_F(ScreeningWindow, PrintsTheItemsShownAsTheReportsScreeningTable)
{
    run("PS-1");
    frmCapabilityScreening* screening = openScreening();
    ASSERT_NE(screening, nullptr);
    child<QCheckBox>(*screening, "chkNonNormalOnly")->click();
    ASSERT_EQ(shownItems(*screening), QStringList{"Vo_1_2_1"});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("screening.pdf"));
    dialogs.prints = {pdf};
    auto* print = child<QPushButton>(*screening, "cmdPrint");
    ASSERT_TRUE(print->isEnabled());
    print->click();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    ASSERT_EQ(dialogs.printRequests.size(), 1u);
    EXPECT_EQ(dialogs.printRequests[0].title, QStringLiteral("Capability screening"));
    EXPECT_EQ(test::pdfPageCount(pdf), 1);
    const QString text = test::pdfPageText(pdf, 1).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Capability screening"))) << text.toStdString();
    for (const QString& caption : ScreeningCaptions())
        EXPECT_TRUE(text.contains(caption)) << caption.toStdString();
    for (const QString& cell : screening->model().rowAt(0)->texts)
        EXPECT_TRUE(text.contains(cell)) << cell.toStdString() << "\n" << text.toStdString();
    for (const char* other : {"Vo_1_1_1", "Vo_1_1_2", "Vo_1_2_2"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(other))) << other;

    // Nothing shown, nothing to print.
    screening->showUnavailable(QStringLiteral("Available when the run has ended"));
    EXPECT_FALSE(print->isEnabled());
    EXPECT_FALSE(print->toolTip().isEmpty());
    screening->PrintTable_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.printRequests.size(), 1u);
}

}  // namespace
}  // namespace korvix
