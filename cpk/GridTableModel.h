#pragma once

#include "cpk/GridModel.h"

#include <QAbstractTableModel>
#include <QRect>
#include <QVector>

namespace korvix {

// The item model a QTableView shows a GridModel through. Every grid cell is
// a model cell, fixed rows and columns included (a grid may have two fixed
// rows, which a view header cannot show); fixed cells carry the header look
// themselves. Nothing is editable through the model: the windows edit cells
// through the grid's own operations.
class GridTableModel : public QAbstractTableModel, private GridModel::Observer {
    Q_OBJECT
public:
    enum class Role {
        Fixed = Qt::UserRole + 1,  // bool: the cell lies in a fixed row or column
        WidthTwips,                // int, on any cell of a column: its width, -1 = default
    };

    explicit GridTableModel(GridModel& grid, QObject* parent = nullptr);
    ~GridTableModel() override;

    GridModel& grid() const { return m_grid; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The merged areas of the grid (x = column, y = row, in cells), for
    // QTableView::setSpan. Empty unless the grid merges cells.
    static QVector<QRect> mergedSpans(const GridModel& grid);

    static Qt::Alignment alignmentOf(const GridModel::Cell& cell);

signals:
    // After a reset: spans and column widths may have changed.
    void layoutRefreshed();

private:
    void gridReset() override;
    void cellChanged(int row, int col) override;

    GridModel& m_grid;
};

}  // namespace korvix
