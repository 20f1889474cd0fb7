#include "CpkTestSystem.h"
#include "PdfReadBack.h"
#include "ScriptedDialogs.h"
#include "app/AtomicFile.h"
#include "app/SavedAsLabel.h"
#include "cpk/window/CapabilityChartLauncher.h"
#include "cpk/chartview/CapabilityChartPanel.h"
#include "cpk/chartview/CapabilityReportPanel.h"
#include "cpk/charts/ItemCapability.h"
#include "cpk/chartview/ChartImage.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/DateText.h"
#include "cpk/gridview/GridTableView.h"
#include "cpk/workspace/SampleAdjustment.h"
#include "cpk/window/frmAutoCpkKorvix.h"
#include "cpk/chartview/frmCapabilityChart.h"
#include "cpk/export/CpkWorkbook.h"
#include "cpk/export/CpkWorkbookWriter.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QLineSeries>
#include <QScatterSeries>
#include <QShortcut>
#include <QTableWidget>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <functional>
#include <set>
#include <cmath>

namespace korvix {
namespace {

using test::CpkTestSystem;

const QDate kDay(2010, 1, 5);

CapabilityChartData sampleData(bool withAdjusted = false)
{
    ChartColumn c;
    c.itemName = QStringLiteral("Vo_1_1_2");
    c.upperLimit = QStringLiteral("10.5");
    c.lowerLimit = QStringLiteral("9.5");
    c.specCenter = QStringLiteral("10");
    for (int k = 0; k < 30; ++k)
        c.samples.push_back({10 + 0.1 * ((k * 7) % 9 - 4), withAdjusted && k == 3});
    return ComputeChartData(c, 1.33);
}

int pixelsOf(const QImage& image, const QColor& colour, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++count;
    return count;
}

// This process's soft file-size limit at `bytes` while it lives, its signal
// ignored as the tool ignores it: a write beyond fails with "File too large".
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{bytes, m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

struct ImageFailure {
    const char* label;
    const char* fileName;
    double limitShare;  // of the image's size; 0: an injected error instead
    int injected;
    const char* cause;
};

class ChartImageFailure : public testing::TestWithParam<ImageFailure> {};

TEST_P(ChartImageFailure, IsToldAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QString::fromLatin1(GetParam().fileName));
    const QByteArray old = "an older chart, kept whole";
    QFile previous(target);
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly) && previous.write(old) == old.size());
    previous.close();
    const qint64 size = (QString::fromLatin1(GetParam().fileName).endsWith(QLatin1String(".svg"))
                             ? ChartSvgBytes(sampleData())
                             : ChartPngBytes(sampleData()))
                            .size();

    QString error;
    bool saved = false;
    if (GetParam().limitShare > 0) {
        const FileSizeLimit limit(rlim_t(double(size) * GetParam().limitShare));
        saved = SaveChartImage(sampleData(), target, &error);
    } else {
        AtomicFile::injectWriteErrorForTesting(GetParam().injected);
        saved = SaveChartImage(sampleData(), target, &error);
        AtomicFile::injectWriteErrorForTesting(0);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, QStringLiteral("Cannot write %1: %2").arg(target, QString::fromLatin1(GetParam().cause)));
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(target).fileName()});
}

INSTANTIATE_TEST_SUITE_P(
    Points, ChartImageFailure,
    testing::Values(ImageFailure{"png_half", "chart.png", 0.5, 0, "File too large"},
                    ImageFailure{"png_last_byte", "chart.png", 0.9999, 0, "File too large"},
                    ImageFailure{"png_full_disk", "chart.png", 0, ENOSPC, "No space left on device"},
                    ImageFailure{"svg_half", "chart.svg", 0.5, 0, "File too large"},
                    ImageFailure{"svg_last_byte", "chart.svg", 0.9999, 0, "File too large"},
                    ImageFailure{"svg_failing_device", "chart.svg", 0, EIO, "Input/output error"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ChartImage, PngHasTheImageSizeAndDrawsBothCharts)
{
    const QByteArray png = ChartPngBytes(sampleData(true));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), kChartImageSize);
    const QRect left(0, 0, image.width() / 3, image.height());
    const QRect right(2 * image.width() / 3, 0, image.width() / 3, image.height());
    // The histogram's bars on the left, the run chart's samples (blue) and
    // the adjusted sample (yellow) on the right.
    EXPECT_GT(pixelsOf(image, QColor(120, 160, 215), left), 2000);
    EXPECT_GT(pixelsOf(image, QColor(0, 0, 255), right), 100);
    EXPECT_GT(pixelsOf(image, QColor(255, 255, 0), right), 10);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

TEST(ChartImage, SvgHoldsTheDrawing)
{
    const QByteArray svg = ChartSvgBytes(sampleData());
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains("Vo_1_1_2"));
    EXPECT_GT(svg.count("<path") + svg.count("<polyline"), 10);
}

TEST(ChartImage, SigmaZeroDrawsValuesAndLimitsWithTheNote)
{
    ChartColumn c;
    c.itemName = QStringLiteral("flat");
    c.upperLimit = QStringLiteral("6");
    c.lowerLimit = QStringLiteral("4");
    for (int k = 0; k < 5; ++k)
        c.samples.push_back({5, false});
    CapabilityChartPanel panel;
    panel.setData(ComputeChartData(c, 1.33));
    EXPECT_TRUE(panel.findChild<QLabel*>(QStringLiteral("chartNotes"))->text().contains(QStringLiteral("Sigma 0")));
    QStringList names;
    for (QAbstractSeries* s : panel.histogramChart()->series())
        names << s->name();
    EXPECT_EQ(names, (QStringList{"Samples", "LSL", "USL", "Avg"}));
    QImage image;
    ASSERT_TRUE(image.loadFromData(ChartPngBytes(panel.data()), "PNG"));
    EXPECT_GT(pixelsOf(image, QColor(200, 0, 0), image.rect()), 100);  // the limit lines
}

// ---- the chart window on a real run of the Cpk window

template <typename W = QWidget>
W* child(QWidget& window, const char* name)
{
    return window.findChild<W*>(QString::fromLatin1(name));
}

class ChartWindow : public testing::Test {
protected:
    void SetUp() override
    {
        setCpkWorkbookWriter(&ExportWorkbook);
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PS-1"), 2, 2);
        test::addLogWithSecondItemFailing(system, QStringLiteral("PS-1"), kDay);
        system.build();
        system.cache({QStringLiteral("PS-1")});
        window = std::make_unique<frmAutoCpkKorvix>();
        window->show();
        launcher = window->findChild<CapabilityChartLauncher*>();
        ASSERT_NE(launcher, nullptr);
        view = child<GridTableView>(*window, "DataShow");
    }
    void run()
    {
        child<QComboBox>(*window, "Combo1")->setCurrentText(QStringLiteral("PS-1"));
        child<QLineEdit>(*window, "Text1")->setText(DateText::format(kDay));
        child<QLineEdit>(*window, "Text2")->setText(DateText::format(kDay));
        child<QPushButton>(*window, "Command2")->click();
        ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    }
    QAction* chartEntryAt(int row, int column)
    {
        view->scrollTo(view->model()->index(row, column));
        menu.reset(launcher->menuAt(view->visualRect(view->model()->index(row, column)).center()));
        return menu->findChild<QAction*>(QStringLiteral("actCapabilityChart"));
    }
    frmCapabilityChart* chartWindow() const { return window->findChild<frmCapabilityChart*>(); }
    QString legend(frmCapabilityChart& chart, const char* caption) const
    {
        return chart.findChild<QLabel*>(QStringLiteral("legend") + QLatin1String(caption))->text();
    }
    // Edits reach the chart through the grid's signals, gathered for a moment.
    static void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<frmAutoCpkKorvix> window;
    CapabilityChartLauncher* launcher = nullptr;
    GridTableView* view = nullptr;
    std::unique_ptr<QMenu> menu;
};

TEST_F(ChartWindow, EntryIsDisabledAndSaysWhyUntilThereIsAResult)
{
    QAction* entry = chartEntryAt(3, 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Capability Chart…"));
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_FALSE(entry->toolTip().isEmpty());
    run();
    EXPECT_TRUE(chartEntryAt(20, 2)->isEnabled());
    EXPECT_FALSE(chartEntryAt(20, 0)->isEnabled());  // the caption column
}

TEST_F(ChartWindow, ContextMenuOpensTheFailingItemsChart)
{
    run();
    chartEntryAt(25, 2)->trigger();
    frmCapabilityChart* chart = chartWindow();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->windowTitle(), QStringLiteral("Capability Chart - Vo_1_1_2"));
    GridModel& grid = window->workspace().dataShow();
    const int g = window->workspace().loads().loadCount;
    EXPECT_EQ(legend(*chart, "n"), QStringLiteral("30"));
    // The legend shows what the grid shows, the failing Cpk in its colours.
    EXPECT_EQ(legend(*chart, "Cpk"), grid.textAt(g + 3, 2));
    EXPECT_EQ(legend(*chart, "Sigma"), grid.textAt(g + 6, 2));
    EXPECT_EQ(legend(*chart, "Avg"), grid.textAt(g + 9, 2));
    const QPalette cpk = chart->findChild<QLabel*>(QStringLiteral("legendCpk"))->palette();
    EXPECT_EQ(cpk.color(QPalette::Window), QColor(0, 0, 255));
    EXPECT_EQ(cpk.color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_FALSE(chart->findChild<QLabel*>(QStringLiteral("legendCpk"))->palette().color(QPalette::Window)
                 == QColor(255, 255, 255));
    // The same entry again brings the same window forward.
    chartEntryAt(25, 2)->trigger();
    EXPECT_EQ(window->findChildren<frmCapabilityChart*>().size(), 1);
}

TEST_F(ChartWindow, FollowsEditsAndAdjustedSamplesOfItsColumn)
{
    run();
    frmCapabilityChart* chart = launcher->openChart(2);
    ASSERT_NE(chart, nullptr);
    const QString avgBefore = legend(*chart, "Avg");
    CpkWorkspace& ws = window->workspace();
    const int L = ws.state().lastHeaderRow;
    GridModel& grid = ws.dataShow();
    // What Adjust does to a cell: a new value on the adjusted background.
    grid.setTextAt(L + 1, 2, QStringLiteral("9.000"));
    grid.setRow(L + 1);
    grid.setCol(2);
    grid.setCellBackColor(CpkWorkspace::kAdjustedBack);
    settle();
    EXPECT_NE(legend(*chart, "Avg"), avgBefore);
    EXPECT_EQ(chart->panel().data().run.front().value, 9.0);
    QAbstractSeries* adjusted = nullptr;
    for (QAbstractSeries* s : chart->panel().runChart()->series())
        if (s->name() == QStringLiteral("Adjusted"))
            adjusted = s;
    ASSERT_NE(adjusted, nullptr);
    EXPECT_EQ(static_cast<QScatterSeries*>(adjusted)->count(), 1);

    // Another column's edit leaves it alone; a new run closes it.
    const CapabilityChartData before = chart->panel().data();
    grid.setTextAt(L + 1, 1, QStringLiteral("1"));
    settle();
    EXPECT_EQ(chart->panel().data().mean, before.mean);
    QPointer<frmCapabilityChart> watched(chart);
    run();
    settle();
    EXPECT_TRUE(!watched || !watched->isVisible());
}

TEST_F(ChartWindow, FollowsTheReevaluationAndTheAdjustment)
{
    run();
    frmCapabilityChart* chart = launcher->openChart(2);
    ASSERT_NE(chart, nullptr);
    QPointer<frmCapabilityChart> watched(chart);
    CpkWorkspace& ws = window->workspace();
    GridModel& grid = ws.dataShow();
    const int L = ws.state().lastHeaderRow;
    const int g = ws.loads().loadCount;
    // A committed edit: the column re-evaluated with the grid's drawing suspended.
    grid.setTextAt(L + 1, 2, QStringLiteral("10.1"));
    ws.state().editRow = L + 1;
    ws.state().editColumn = 2;
    ws.ReevaluateColumn();
    settle();
    ASSERT_TRUE(watched && watched->isVisible());
    EXPECT_EQ(legend(*chart, "Cpk"), grid.textAt(g + 3, 2));

    // The adjustment's changed samples show in its colour.
    const QString before = legend(*chart, "Cpk");
    ASSERT_GT(SampleAdjustment(ws, [] { return 0.5f; }).AdjustSamples(false, 2), 0);
    settle();
    ASSERT_TRUE(watched && watched->isVisible());
    EXPECT_EQ(legend(*chart, "Cpk"), grid.textAt(g + 3, 2));
    EXPECT_NE(legend(*chart, "Cpk"), before);
    int adjusted = 0;
    for (const ChartSample& s : chart->panel().data().run)
        adjusted += s.adjusted;
    int yellow = 0;
    for (int r = L + 1; r < grid.rows(); ++r)
        yellow += grid.cell(r, 2).backColor == CpkWorkspace::kAdjustedBack;
    EXPECT_GT(adjusted, 0);
    EXPECT_EQ(adjusted, yellow);
}

TEST_F(ChartWindow, SaveImageWritesPngOrSvgThroughTheDialog)
{
    run();
    frmCapabilityChart* chart = launcher->openChart(2);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart"));  // no suffix: PNG
    const QString svg = dir.filePath(QStringLiteral("chart.SVG"));
    dialogs.files = {png, svg};
    chart->SaveImage_Click();
    chart->SaveImage_Click();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    // Offered in the save dialogs' start folder.
    EXPECT_EQ(QFileInfo(dialogs.fileRequests[0].initialPath).fileName(), QStringLiteral("Vo_1_1_2.png"));
    EXPECT_EQ(QFileInfo(dialogs.fileRequests[0].initialPath).absolutePath(), dialogs.fileRequests[0].startFolder);
    QImage image(png + QStringLiteral(".png"));
    EXPECT_EQ(image.size(), kChartImageSize);
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<svg"));

    // A failing write is reported and leaves the file as it was.
    const QString kept = png + QStringLiteral(".png");
    QFile before(kept);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    dialogs.files = {kept};
    AtomicFile::injectWriteErrorForTesting(ENOSPC);
    chart->SaveImage_Click();
    AtomicFile::injectWriteErrorForTesting(0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(kept)) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    QFile after(kept);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);

    // Cancelling the dialog writes nothing.
    dialogs.files = {std::nullopt};
    chart->SaveImage_Click();
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(ChartWindow, ColumnWithoutSamplesSaysSoAndOffersNothingToSave)
{
    run();
    CpkWorkspace& ws = window->workspace();
    const int L = ws.state().lastHeaderRow;
    GridModel& grid = ws.dataShow();
    for (int r = L + 1; r < grid.rows(); ++r)
        grid.setTextAt(r, 3, QString());
    frmCapabilityChart* chart = launcher->openChart(3);
    ASSERT_NE(chart, nullptr);
    auto* save = chart->findChild<QPushButton*>(QStringLiteral("cmdSaveImage"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(save->toolTip().isEmpty());
    EXPECT_TRUE(chart->findChild<QLabel*>(QStringLiteral("chartNotes"))->text().contains(QStringLiteral("no samples")));
}

TEST_F(ChartWindow, StaysAboveTheCpkWindowThatOpenedIt)
{
    run();
    frmCapabilityChart* chart = launcher->openChart(2);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->windowHandle(), nullptr);
    EXPECT_EQ(chart->windowHandle()->transientParent(), window->windowHandle());
    // X11 window managers keep a window above its owner only for the
    // dialog-like window types; a plain window is stacked as any other.
    EXPECT_EQ(chart->windowType(), Qt::Dialog);
    EXPECT_TRUE(chart->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// A save that writes under another name than the one chosen in the dialog
// asks about that name, and every save says under which name it was written.
struct RenamedSave {
    const char* name;
    const char* chosen;
    const char* written;
    bool chart;  // Save Image of the chart window, else Save of the Cpk window
};

class RenamedSaves : public ChartWindow, public testing::WithParamInterface<RenamedSave> {};

TEST_P(RenamedSaves, AskAboutTheNameWrittenAndSayIt)
{
    const RenamedSave& c = GetParam();
    run();
    QWidget* saving = window.get();
    std::function<void()> save = [&] { child<QPushButton>(*window, "cmdSave")->click(); };
    if (c.chart) {
        frmCapabilityChart* chart = launcher->openChart(2);
        ASSERT_NE(chart, nullptr);
        saving = chart;
        save = [chart] { chart->SaveImage_Click(); };
    }
    SavedAsLabel* savedAs = nullptr;
    for (SavedAsLabel* label : window->findChildren<SavedAsLabel*>())
        if (label->window() == saving)
            savedAs = label;
    ASSERT_NE(savedAs, nullptr);
    EXPECT_TRUE(savedAs->text().isEmpty());

    QTemporaryDir dir;
    const QString chosen = dir.filePath(QString::fromLatin1(c.chosen));
    const QString written = dir.filePath(QString::fromLatin1(c.written));
    QFile existing(written);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();

    dialogs.files = {chosen};
    dialogs.answers = {MessageAnswer::No};
    save();
    ASSERT_EQ(dialogs.shown.size(), 1u) << "no question about " << written.toStdString();
    EXPECT_EQ(dialogs.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_TRUE(dialogs.shown[0].text.contains(written)) << dialogs.shown[0].text.toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("kept"));
    existing.close();
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_TRUE(savedAs->text().isEmpty()) << savedAs->text().toStdString();

    dialogs.files = {chosen};
    dialogs.answers = {MessageAnswer::Yes};
    save();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_GT(existing.size(), 100) << "replaced";
    existing.close();
    EXPECT_EQ(savedAs->savedAs(), written);
    EXPECT_TRUE(savedAs->text().startsWith(QStringLiteral("Saved as "))) << savedAs->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, RenamedSaves,
                         testing::Values(RenamedSave{"cpkWorkbook", "r.xls", "r.xlsx", false},
                                         RenamedSave{"chartImage", "chart", "chart.png", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A save under the name chosen says it as well.
TEST_F(ChartWindow, EverySaveSaysItsName)
{
    run();
    QTemporaryDir dir;
    frmCapabilityChart* chart = launcher->openChart(2);
    ASSERT_NE(chart, nullptr);
    const QString image = dir.filePath(QStringLiteral("c.svg"));
    const QString text = dir.filePath(QStringLiteral("r.txt"));
    dialogs.files = {image, text};
    chart->SaveImage_Click();
    child<QPushButton>(*window, "cmdSave")->click();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    QStringList said;
    for (SavedAsLabel* label : window->findChildren<SavedAsLabel*>())
        said << label->savedAs();
    said.sort();
    EXPECT_EQ(said, (QStringList{image, text}));
}

// ---- the capability report of an item

QAbstractSeries* seriesNamed(QChart* chart, const QString& name)
{
    for (QAbstractSeries* s : chart->series())
        if (s->name() == name)
            return s;
    return nullptr;
}

// The y of a horizontal line series, NaN without one of that name.
double levelOf(QChart* chart, const QString& name)
{
    auto* s = qobject_cast<QLineSeries*>(seriesNamed(chart, name));
    if (!s || s->count() < 2 || s->at(0).y() != s->at(1).y())
        return std::nan("");
    return s->at(0).y();
}

int pointCount(QChart* chart, const QString& name)
{
    auto* s = qobject_cast<QScatterSeries*>(seriesNamed(chart, name));
    return s ? s->count() : 0;
}

CapabilityChartData reportData(const std::vector<double>& values)
{
    ChartColumn c;
    c.itemName = QStringLiteral("Vo_2_1_1");
    c.upperLimit = QStringLiteral("11");
    c.lowerLimit = QStringLiteral("9");
    c.specCenter = QStringLiteral("10");
    for (double v : values)
        c.samples.push_back({v, false});
    return ComputeChartData(c, 1.33);
}

TEST(CapabilityReport, ShowsBothCurvesTheControlChartsThePlotAndEveryFigure)
{
    std::vector<double> values;
    for (int k = 0; k < 30; ++k)
        values.push_back(10 + 0.05 * ((k * 7) % 9 - 4));
    values[20] = 10.9;  // far beyond the individuals chart's limits
    CapabilityReportPanel report;
    report.setData(reportData(values));
    const stats::CapabilityAnalysis& a = report.data().capability.analysis;

    QStringList curves;
    for (QAbstractSeries* s : report.chartPanel().histogramChart()->series())
        if (s->name().startsWith(QStringLiteral("Normal")))
            curves << s->name();
    EXPECT_EQ(curves, (QStringList{"Normal (overall)", "Normal (within)"}));

    QChart* individuals = report.individualsChart();
    ASSERT_TRUE(a.charts.upperControl.value && a.charts.lowerControl.value && a.charts.centre.value);
    EXPECT_DOUBLE_EQ(levelOf(individuals, "UCL"), *a.charts.upperControl.value);
    EXPECT_DOUBLE_EQ(levelOf(individuals, "LCL"), *a.charts.lowerControl.value);
    EXPECT_DOUBLE_EQ(levelOf(individuals, "X-bar"), *a.charts.centre.value);
    std::set<int> signalled;
    for (const stats::ControlSignal& s : a.charts.ruleSignals)
        signalled.insert(s.index);
    ASSERT_TRUE(signalled.count(20)) << "the outlier completes a pattern";
    EXPECT_EQ(pointCount(individuals, "Signal"), int(signalled.size()));
    EXPECT_EQ(pointCount(individuals, "Sample") + pointCount(individuals, "Signal"), 30);

    QChart* ranges = report.movingRangeChart();
    ASSERT_TRUE(a.charts.movingRangeCentre.value && a.charts.movingRangeUpperControl.value);
    EXPECT_DOUBLE_EQ(levelOf(ranges, "MR-bar"), *a.charts.movingRangeCentre.value);
    EXPECT_DOUBLE_EQ(levelOf(ranges, "UCL"), *a.charts.movingRangeUpperControl.value);
    EXPECT_EQ(pointCount(ranges, "Beyond UCL"), int(a.charts.movingRangeBeyondLimit.size()));
    EXPECT_EQ(pointCount(ranges, "Moving range") + pointCount(ranges, "Beyond UCL"), 29);

    QChart* plot = report.probabilityChart();
    EXPECT_EQ(pointCount(plot, "Sample"), 30);
    auto* fitted = qobject_cast<QLineSeries*>(seriesNamed(plot, "Fitted line"));
    ASSERT_NE(fitted, nullptr);
    ASSERT_EQ(fitted->count(), 2);
    // On the line sample = intercept + slope × score.
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(fitted->at(i).x(), *a.normality.lineIntercept.value + *a.normality.lineSlope.value * fitted->at(i).y(),
                    1e-9);

    // The report page's table and notes.
    const ItemReportTable expected = ItemReportTableOf(report.data().capability, 1.33);
    QTableWidget* table = report.figuresTable();
    ASSERT_EQ(table->rowCount(), int(expected.lines.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        EXPECT_EQ(table->item(r, 0)->text(), expected.lines[std::size_t(r)].caption);
        EXPECT_EQ(table->item(r, 1)->text(), expected.lines[std::size_t(r)].value);
    }
    EXPECT_EQ(report.notes()->text(), expected.notes.join(QLatin1Char('\n')));
}

TEST(CapabilityReport, UndefinedFiguresSayWhyInTheTableAndTheCharts)
{
    CapabilityReportPanel report;
    report.setData(reportData({10.2}));
    const stats::CapabilityAnalysis& a = report.data().capability.analysis;
    ASSERT_FALSE(a.sigmaWithin.value);
    QTableWidget* table = report.figuresTable();
    bool reasonShown = false;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0)->text().startsWith(QStringLiteral("Sigma within"))) {
            EXPECT_TRUE(table->item(r, 1)->text().contains(QString::fromStdString(a.sigmaWithin.undefinedReason)))
                << table->item(r, 1)->text().toStdString();
            reasonShown = true;
        }
    EXPECT_TRUE(reasonShown);
    EXPECT_FALSE(a.charts.movingRangeCentre.value);
    EXPECT_TRUE(report.movingRangeChart()->title().contains(
        QString::fromStdString(a.charts.movingRangeCentre.undefinedReason)))
        << report.movingRangeChart()->title().toStdString();
    EXPECT_TRUE(std::isnan(levelOf(report.movingRangeChart(), "UCL")));

    // A column without samples: nothing of the previous item stays.
    report.showProblem(QStringLiteral("The item X has no samples to chart."));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(report.individualsChart()->series().isEmpty());
    EXPECT_TRUE(report.probabilityChart()->series().isEmpty());
}

TEST_F(ChartWindow, PrintAndCtrlPPrintTheReportReadBackFromThePdf)
{
    run();
    frmCapabilityChart* chart = launcher->openChart(2);
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(child<QPushButton>(*chart, "cmdPrint")->isEnabled());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    dialogs.prints = {pdf};
    child<QPushButton>(*chart, "cmdPrint")->click();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    ASSERT_EQ(dialogs.printRequests.size(), 1u);
    EXPECT_EQ(dialogs.printRequests[0].title, QStringLiteral("Capability report - Vo_1_1_2"));
    EXPECT_TRUE(dialogs.printRequests[0].landscape);
    EXPECT_EQ(test::pdfPageCount(pdf), 1);
    // The capability report's page of the item, its heading and every
    // figure of the window's table on it as text.
    const QString text = test::pdfPageText(pdf, 1).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Capability report: Vo_1_1_2 (fails the Cpk limit)"))) << text.toStdString();
    const ItemReportTable table = ItemReportTableOf(chart->panel().data().capability, 1.33);
    ASSERT_EQ(chart->report().figuresTable()->rowCount(), int(table.lines.size()));
    for (const ReportLine& l : table.lines)
        EXPECT_TRUE(text.contains(l.value)) << l.caption.toStdString() << ": " << l.value.toStdString() << "\n"
                                            << text.toStdString();
    for (const char* title : {"Individuals chart", "Moving-range chart"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(title))) << title;

    QShortcut* shortcut = nullptr;
    for (QShortcut* s : chart->findChildren<QShortcut*>())
        if (s->key() == QKeySequence(QKeySequence::Print))
            shortcut = s;
    ASSERT_NE(shortcut, nullptr);
    dialogs.prints = {std::nullopt};
    emit shortcut->activated();
    EXPECT_EQ(dialogs.printRequests.size(), 2u);
    EXPECT_TRUE(dialogs.prints.empty());
}

TEST_F(ChartWindow, AColumnWithoutSamplesOffersNothingToPrint)
{
    run();
    CpkWorkspace& ws = window->workspace();
    GridModel& grid = ws.dataShow();
    for (int r = ws.state().lastHeaderRow + 1; r < grid.rows(); ++r)
        grid.setTextAt(r, 3, QString());
    frmCapabilityChart* chart = launcher->openChart(3);
    ASSERT_NE(chart, nullptr);
    auto* print = child<QPushButton>(*chart, "cmdPrint");
    EXPECT_FALSE(print->isEnabled());
    EXPECT_FALSE(print->toolTip().isEmpty());
    chart->PrintReport_Click();  // Ctrl+P meanwhile: said, no dialog
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("There is no report to print."));
    EXPECT_TRUE(dialogs.printRequests.empty());
}

}  // namespace
}  // namespace korvix
