#include "cpk/window/frmCapabilityScreening.h"

#include "app/Dialogs.h"
#include "app/ObjectName.h"
#include "cpk/charts/ScreeningTableModel.h"
#include "cpk/export/CapabilityReportPrint.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace korvix {

frmCapabilityScreening::frmCapabilityScreening(std::function<void(int column)> openReport, QWidget* parent)
    // Kept above the Cpk window that opened it, as the chart windows are.
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_openReport(std::move(openReport))
{
    setObjectName(QStringLiteral("frmCapabilityScreening"));
    setWindowTitle(QStringLiteral("Capability Screening"));
    m_model = new ScreeningTableModel(this);
    m_table = named(new QTableView, "tblScreening");
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setToolTip(QStringLiteral("Double-click an item to open its capability report"));
    chkFailingOnly = named(new QCheckBox(QStringLiteral("Failing only")), "chkFailingOnly");
    chkFailingOnly->setToolTip(QStringLiteral("Items whose Cpk fails the Cpk Limit or passes only while its lower bound does not"));
    chkNonNormalOnly = named(new QCheckBox(QStringLiteral("Non-normal only")), "chkNonNormalOnly");
    chkNonNormalOnly->setToolTip(QStringLiteral("Items whose normality the Anderson-Darling test rejects (p < 0.05)"));
    lblSummary = named(new QLabel, "lblScreeningSummary");
    cmdPrint = named(new QPushButton(QStringLiteral("Print…")), "cmdPrint");
    auto* close = named(new QPushButton(QStringLiteral("Close")), "cmdClose");

    auto* filters = new QHBoxLayout;
    filters->addWidget(chkFailingOnly);
    filters->addWidget(chkNonNormalOnly);
    filters->addStretch(1);
    filters->addWidget(lblSummary);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(1100, 600);

    for (QCheckBox* box : {chkFailingOnly, chkNonNormalOnly})
        connect(box, &QCheckBox::toggled, this, [this] { guarded([this] { applyFilter(); }); });
    connect(m_table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { guarded([&] { openRow(index.row()); }); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdPrint, &QPushButton::clicked, this, [this] { guarded([this] { PrintTable_Click(); }); });
    auto* print = new QShortcut(QKeySequence::Print, this);
    connect(print, &QShortcut::activated, this, [this] { guarded([this] { PrintTable_Click(); }); });
    showSummary();
}

void frmCapabilityScreening::setScreening(CapabilityScreening screening)
{
    m_unavailable.clear();
    m_model->setScreening(std::move(screening));
    m_table->resizeColumnsToContents();
    showSummary();
}

void frmCapabilityScreening::showUnavailable(const QString& why)
{
    m_unavailable = why;
    m_model->setScreening(CapabilityScreening());
    showSummary();
}

void frmCapabilityScreening::applyFilter()
{
    m_model->setFilter({chkFailingOnly->isChecked(), chkNonNormalOnly->isChecked()});
    showSummary();
}

void frmCapabilityScreening::showSummary()
{
    lblSummary->setText(m_unavailable.isEmpty() ? m_model->summary() : m_unavailable);
    const bool rows = m_model->rowCount() > 0;
    cmdPrint->setEnabled(rows);
    cmdPrint->setToolTip(rows ? QStringLiteral("Print the items shown (Ctrl+P)") : QStringLiteral("No item is shown"));
}

void frmCapabilityScreening::PrintTable_Click()
{
    if (m_model->rowCount() == 0) {
        showMessage(QStringLiteral("No item is shown: there is nothing to print."), MessageIcon::Information);
        return;
    }
    // The rows as shown now, also if a run or an edit replaces them while
    // the dialog is open.
    PrintRequest request;
    request.title = QStringLiteral("Capability screening");
    request.landscape = true;
    request.paint = [screening = m_model->screening(), filter = m_model->filter(),
                     title = request.title](QPagedPaintDevice& device) {
        std::vector<ScreeningRow> shown;
        for (const ScreeningRow& row : screening.rows())
            if (filter.admits(row))
                shown.push_back(row);
        PrintScreeningPages(device, shown, title, screening.stations());
    };
    dialogs().print(request);
}

void frmCapabilityScreening::openRow(int row)
{
    if (const ScreeningRow* item = m_model->rowAt(row))
        m_openReport(item->item->column);
}

}  // namespace korvix
