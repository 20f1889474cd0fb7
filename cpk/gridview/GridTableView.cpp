#include "cpk/gridview/GridTableView.h"

#include "app/Twips.h"
#include "cpk/grid/GridModel.h"
#include "cpk/grid/GridTableModel.h"

#include <QHeaderView>

namespace korvix {

GridTableView::GridTableView(QWidget* parent) : QTableView(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
}

void GridTableView::setGridModel(GridTableModel* model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (m_model) {
        connect(m_model, &GridTableModel::layoutRefreshed, this, &GridTableView::refreshLayout);
        connect(m_model, &QAbstractItemModel::dataChanged, this, &GridTableView::onDataChanged);
    }
    refreshLayout();
}

void GridTableView::onDataChanged()
{
    // A changed text can join or split merged cells.
    if (m_model && m_model->grid().mergeCells())
        refreshLayout();
}

void GridTableView::refreshLayout()
{
    if (!m_model)
        return;
    const GridModel& grid = m_model->grid();
    clearSpans();
    // A reset gives every section the default width again; only columns
    // with a width of their own need one (a run's grid has thousands).
    for (int c = 0; c < grid.cols(); ++c) {
        const int twips = grid.colWidth(c);
        if (twips >= 0)
            setColumnWidth(c, Twips::toPixelsX(twips, screen()));
    }
    QVector<QRect> spans = GridTableModel::mergedSpans(grid);
    if (m_extraSpans)
        spans += m_extraSpans(grid);
    for (const QRect& span : spans)
        setSpan(span.y(), span.x(), span.height(), span.width());
}

void GridTableView::setExtraSpans(SpanRule rule)
{
    m_extraSpans = std::move(rule);
    refreshLayout();
}

}  // namespace korvix
