#pragma once

#include <QRect>
#include <QTableView>
#include <QVector>
#include <functional>

namespace korvix {

class GridModel;
class GridTableModel;

// A QTableView for a GridModel in the look of the original grid control:
// no view headers (the grid's fixed cells are the headers), column widths
// in twips from the grid, merged cells as spans.
class GridTableView : public QTableView {
    Q_OBJECT
public:
    explicit GridTableView(QWidget* parent = nullptr);

    // The view does not own the model; one model per grid.
    void setGridModel(GridTableModel* model);
    GridTableModel* gridModel() const { return m_model; }

    // Spans a window wants besides the grid's merged cells (e.g. captions
    // reading across empty cells); they must not overlap merged cells.
    // Applied with the merged spans on every refresh.
    using SpanRule = std::function<QVector<QRect>(const GridModel&)>;
    void setExtraSpans(SpanRule rule);

    // Re-applies widths and spans; called on every reset of the model.
    void refreshLayout();

private:
    void onDataChanged();

    GridTableModel* m_model = nullptr;
    SpanRule m_extraSpans;
};

}  // namespace korvix
