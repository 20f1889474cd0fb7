#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QMenu;
class QPoint;

namespace korvix {

class CpkWorkspace;
class GridTableView;
class frmCapabilityChart;

// Opens the chart window of an item from the result grid: the context-menu
// entry "Capability Chart…" on any cell of the item's column. A double-click
// stays the cell editor's, on the item-name row too (names are edited so).
class CapabilityChartLauncher : public QObject {
    Q_OBJECT
public:
    CapabilityChartLauncher(GridTableView& view, CpkWorkspace& workspace, QWidget* owner);

    // Empty when `column` can be charted, else why not (the entry's tooltip).
    QString whyNot(int column) const;
    // The context menu for a position in the view's viewport; the caller owns it.
    QMenu* menuAt(const QPoint& viewportPosition);
    // The column's chart window, opened or brought to the front; nullptr
    // when the column cannot be charted.
    frmCapabilityChart* openChart(int column);

private:

    GridTableView& m_view;
    CpkWorkspace& m_workspace;
    QWidget* m_owner;
    QHash<int, QPointer<frmCapabilityChart>> m_open;
};

}  // namespace korvix
