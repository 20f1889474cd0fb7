#pragma once

#include <QStyledItemDelegate>

namespace korvix {

// The result grid's floating editor: a text box over the cell, opened with
// the cell's text. Every change is written into the cell at once (so what
// the grid shows is what was typed, even before the editor closes); Enter or
// a click elsewhere closes it.
class GridCellEditor : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

signals:
    // The editor opened over the cell at (row, col).
    void opened(int row, int col) const;
};

}  // namespace korvix
