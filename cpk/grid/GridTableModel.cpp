#include "cpk/grid/GridTableModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <vector>

namespace korvix {
namespace {

QColor toQColor(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

bool looksNumeric(const QString& text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

}  // namespace

GridTableModel::GridTableModel(GridModel& grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid)
{
    m_grid.setObserver(this);
}

GridTableModel::~GridTableModel()
{
    m_grid.setObserver(nullptr);
}

int GridTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.rows();
}

int GridTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid.cols();
}

Qt::Alignment GridTableModel::alignmentOf(const GridModel::Cell& cell)
{
    switch (cell.alignment) {
    case CellAlignment::LeftCenter:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case CellAlignment::CenterCenter:
        return Qt::AlignCenter;
    case CellAlignment::RightCenter:
        return Qt::AlignRight | Qt::AlignVCenter;
    case CellAlignment::General:
        break;
    }
    // The grid's general alignment: numbers to the right, text to the left.
    return (looksNumeric(cell.text()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_grid.rows() || index.column() >= m_grid.cols())
        return {};
    const GridModel::Cell& cell = m_grid.cell(index.row(), index.column());
    const bool fixed = index.row() < m_grid.fixedRows() || index.column() < m_grid.fixedCols();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell.text();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(cell));
    case Qt::BackgroundRole:
        if (cell.backColor)
            return QBrush(toQColor(*cell.backColor));
        if (fixed && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QBrush(QGuiApplication::palette().color(QPalette::Button));
        return {};
    case Qt::ForegroundRole:
        if (cell.foreColor)
            return QBrush(toQColor(*cell.foreColor));
        if (fixed && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QBrush(QGuiApplication::palette().color(QPalette::ButtonText));
        return {};
    case Qt::ToolTipRole:
    case Qt::DecorationRole: {
        const QString note = m_notes ? m_notes(index.row(), index.column()) : QString();
        if (note.isEmpty())
            return {};
        return role == Qt::ToolTipRole ? QVariant(note) : QVariant(kNoteMark);
    }
    case int(Role::Fixed):
        return fixed;
    case int(Role::WidthTwips):
        return m_grid.colWidth(index.column());
    default:
        return {};
    }
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable && m_editable(index.row(), index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool GridTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // The grid tells the model (cellChanged), which tells the views.
    m_grid.setTextAt(index.row(), index.column(), value.toString());
    return true;
}

void GridTableModel::setNotes(NoteRule rule)
{
    m_notes = std::move(rule);
    notesChanged();
}

bool GridTableModel::changesText(const QList<int>& roles)
{
    return roles.isEmpty() || roles.contains(Qt::DisplayRole);
}

void GridTableModel::notesChanged()
{
    if (m_grid.rows() > 0 && m_grid.cols() > 0)
        emit dataChanged(index(0, 0), index(m_grid.rows() - 1, m_grid.cols() - 1),
                         {Qt::ToolTipRole, Qt::DecorationRole});
}

QVector<QRect> GridTableModel::mergedSpans(const GridModel& grid)
{
    QVector<QRect> spans;
    if (!grid.mergeCells())
        return spans;
    const int rows = grid.rows();
    const int cols = grid.cols();
    // Rows first; a cell inside a row span cannot start or join a column span
    // (views refuse overlapping spans).
    std::vector<std::vector<bool>> covered(rows, std::vector<bool>(cols, false));
    for (int r = 0; r < rows; ++r) {
        if (!grid.isMergeRow(r))
            continue;
        int c = 0;
        while (c < cols) {
            int end = c + 1;
            while (end < cols && grid.textAt(r, end) == grid.textAt(r, c))
                ++end;
            if (end - c > 1) {
                spans.append(QRect(c, r, end - c, 1));
                for (int k = c; k < end; ++k)
                    covered[r][k] = true;
            }
            c = end;
        }
    }
    for (int c = 0; c < cols; ++c) {
        if (!grid.isMergeCol(c))
            continue;
        int r = 0;
        while (r < rows) {
            if (covered[r][c]) {
                ++r;
                continue;
            }
            int end = r + 1;
            while (end < rows && !covered[end][c] && grid.textAt(end, c) == grid.textAt(r, c))
                ++end;
            if (end - r > 1)
                spans.append(QRect(c, r, 1, end - r));
            r = end;
        }
    }
    return spans;
}

void GridTableModel::gridReset()
{
    beginResetModel();
    endResetModel();
    emit layoutRefreshed();
}

void GridTableModel::cellChanged(int row, int col)
{
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

}  // namespace korvix
