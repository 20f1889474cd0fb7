#include "cpk/chartview/frmCapabilityChart.h"

#include "app/Dialogs.h"
#include "app/ReplaceQuestion.h"
#include "app/SaveFileName.h"
#include "app/SavedAsLabel.h"
#include "cpk/chartview/CapabilityChartPanel.h"
#include "cpk/chartview/CapabilityReportPanel.h"
#include "cpk/chartview/ChartImage.h"
#include "cpk/chartview/StationFiguresPanel.h"
#include "cpk/chartview/TrendChartPanel.h"
#include "cpk/charts/StationScreening.h"
#include "cpk/export/CapabilityReportPrint.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/GridTableModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace korvix {
namespace {

const char* const kNothingToSave = "There is no chart to save.";
const char* const kNothingToPrint = "There is no report to print.";

// A file name proposed for the item: its name with characters a file name
// should not hold replaced.
QString proposedName(const QString& item)
{
    QString name = item;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.+-]")), QStringLiteral("_"));
    return (name.isEmpty() ? QStringLiteral("chart") : name) + QStringLiteral(".png");
}

}  // namespace

frmCapabilityChart::frmCapabilityChart(CpkWorkspace& workspace, GridTableModel& model, int column,
                                       QWidget* parent)
    // A dialog-type window: the window manager keeps it above the Cpk window
    // that opened it (a plain window there is stacked like any other).
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_workspace(workspace), m_column(column)
{
    setObjectName(QStringLiteral("frmCapabilityChart"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_report = new CapabilityReportPanel;
    m_stations = new StationFiguresPanel;
    m_trend = new TrendChartPanel;
    cmdSaveImage = new QPushButton(QStringLiteral("Save Image…"));
    cmdSaveImage->setObjectName(QStringLiteral("cmdSaveImage"));
    cmdPrint = new QPushButton(QStringLiteral("Print…"));
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("cmdClose"));
    m_savedAs = new SavedAsLabel;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_savedAs, 1);
    buttons->addWidget(cmdSaveImage);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_report, 1);
    auto* besides = new QHBoxLayout;
    besides->addWidget(m_stations, 1);
    besides->addWidget(m_trend, 1);
    layout->addLayout(besides);
    layout->addLayout(buttons);
    resize(1500, 900);

    connect(cmdSaveImage, &QPushButton::clicked, this, [this] { guarded([this] { SaveImage_Click(); }); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { guarded([this] { PrintReport_Click(); }); });
    auto* print = new QShortcut(QKeySequence::Print, this);
    connect(print, &QShortcut::activated, this, [this] { guarded([this] { PrintReport_Click(); }); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // Edits arrive cell by cell (the adjustment rewrites several per step):
    // one refresh for all that arrive together.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(30);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { guarded([this] { refresh(); }); });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                if (GridTableModel::changesText(roles) && from.column() <= m_column && m_column <= to.column())
                    scheduleRefresh();
            });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { guarded([this] { onGridReset(); }); });
    connect(&model, &QObject::destroyed, this, &QWidget::close);
    refresh();
}

CapabilityChartPanel& frmCapabilityChart::panel() const
{
    return m_report->chartPanel();
}

void frmCapabilityChart::scheduleRefresh()
{
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void frmCapabilityChart::onGridReset()
{
    // A run lays the grid out anew. Cells rewritten while the grid's drawing
    // was suspended (a re-evaluation, the adjustment) arrive as a reset too:
    // the same item in the same column is followed.
    const GridModel& grid = m_workspace.dataShow();
    if (m_workspace.isRunning() || m_column >= grid.cols() || grid.textAt(0, m_column) != m_itemName) {
        close();
        return;
    }
    scheduleRefresh();
}

void frmCapabilityChart::refresh()
{
    m_refreshTimer->stop();
    // The run's split of the column: the window lives no longer than the run.
    m_stations->setItem(BreakdownOfColumn(m_workspace.stationBreakdown(), m_column));
    m_trend->setTrend(std::nullopt);  // until the column's item is known
    QString problem;
    try {
        const ChartColumn column = ReadChartColumn(m_workspace.dataShow(), m_column, m_workspace.state().lastHeaderRow);
        m_itemName = column.itemName;
        const auto& trend = m_workspace.trend();
        m_trend->setTrend(trend ? ItemTrendChartOf(*trend, column.itemName) : std::nullopt);
        setWindowTitle(QStringLiteral("Capability Chart - %1").arg(column.itemName));
        if (column.samples.empty())
            problem = QStringLiteral("The item %1 has no samples to chart.").arg(column.itemName);
        else
            m_report->setData(ComputeChartData(column, CpkLimitOf(m_workspace.controls().cpkLimitText())));
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (!problem.isEmpty())
        m_report->showProblem(problem);
    cmdSaveImage->setEnabled(problem.isEmpty());
    cmdSaveImage->setToolTip(problem.isEmpty() ? QStringLiteral("Save the two charts as a PNG or SVG image")
                                               : QString::fromLatin1(kNothingToSave));
    cmdPrint->setEnabled(problem.isEmpty());
    cmdPrint->setToolTip(problem.isEmpty() ? QStringLiteral("Print the capability report (Ctrl+P)")
                                           : QString::fromLatin1(kNothingToPrint));
}

void frmCapabilityChart::SaveImage_Click()
{
    if (panel().data().n == 0) {
        showMessage(QString::fromLatin1(kNothingToSave), MessageIcon::Information);
        return;
    }
    // What is saved is what the window shows now, also if the grid changes
    // while the dialog is open.
    const CapabilityChartData data = panel().data();
    FileDialogRequest request;
    request.title = QStringLiteral("Save Image");
    request.filter = QStringLiteral("PNG image (*.png);;SVG image (*.svg)");
    request.initialPath = proposedName(data.itemName);
    const auto chosen = dialogs().saveFile(request);
    if (!chosen || chosen->isEmpty())
        return;
    QString fileName = *chosen;
    if (!hasSuffix(fileName, QStringLiteral(".png")) && !hasSuffix(fileName, QStringLiteral(".svg")))
        fileName += QStringLiteral(".png");
    if (!mayReplace(*chosen, fileName))
        return;
    QString error;
    if (!SaveChartImage(data, fileName, &error)) {
        showMessage(error, MessageIcon::Error);
        return;
    }
    m_savedAs->showSavedAs(fileName);
}

}  // namespace korvix

namespace korvix {

void frmCapabilityChart::PrintReport_Click()
{
    if (panel().data().n == 0) {
        showMessage(QString::fromLatin1(kNothingToPrint), MessageIcon::Information);
        return;
    }
    // What is printed is what the window shows now, also if the grid
    // changes while the dialog is open.
    PrintRequest request;
    request.title = QStringLiteral("Capability report - %1").arg(panel().data().itemName);
    request.landscape = true;
    CapabilityReportOptions options;
    options.title = QStringLiteral("Capability report");
    options.minimumCpk = panel().data().cpkLimit;
    // With what the window shows beside the charts: the run's figures per
    // station, found by the item's grid column, and its trend.
    options.stations = m_workspace.stationBreakdown();
    options.trend = m_workspace.trend();
    ItemCapability item = panel().data().capability;
    item.column = m_column;
    request.paint = [item = std::move(item), options](QPagedPaintDevice& device) {
        PrintItemCapabilityPage(device, item, options);
    };
    dialogs().print(request);
}

}  // namespace korvix
