#include "cpk/charts/ChartColumn.h"

#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/NumberText.h"
#include "cpk/run/SpecLimits.h"

#include <stdexcept>

namespace korvix {
namespace {

// The limit in a cell of the grid, blanks around it trimmed.
QString limitAt(const GridModel& grid, int row, int column)
{
    return SpecLimits::limitText(grid.exactTextAt(row, column).trimmed());
}

}  // namespace

ChartColumn ReadChartColumn(const GridModel& grid, int column, int lastHeaderRow)
{
    if (column < grid.fixedCols() || column >= grid.cols())
        throw std::out_of_range("The chart's column is not an item column of the grid");
    if (lastHeaderRow < 3 || lastHeaderRow >= grid.rows())
        throw std::out_of_range("The grid has no result layout for a chart");
    ChartColumn c;
    c.itemName = grid.textAt(0, column);
    c.specCenter = limitAt(grid, lastHeaderRow - 2, column);
    c.upperLimit = limitAt(grid, lastHeaderRow - 1, column);
    c.lowerLimit = limitAt(grid, lastHeaderRow, column);
    constexpr int kCpkAboveLsl = 9;  // the rows Cpk .. LSL of the result grid
    if (lastHeaderRow - kCpkAboveLsl >= grid.fixedRows())
        c.failedInGrid = grid.cell(lastHeaderRow - kCpkAboveLsl, column).backColor == CpkWorkspace::kFailedBack;
    for (int row = lastHeaderRow + 1; row < grid.rows(); ++row) {
        const GridModel::Cell& cell = grid.cell(row, column);
        const bool adjusted = cell.backColor == CpkWorkspace::kAdjustedBack;
        if (cell.number) {  // written from a number: no text to read
            c.samples.push_back({*cell.number, adjusted});
            continue;
        }
        if (cell.text().trimmed().isEmpty())
            continue;
        if (!NumberText::isNumber(cell.text())) {
            ++c.skippedCells;
            continue;
        }
        c.samples.push_back({NumberText::toNumber(cell.text()), adjusted});
    }
    return c;
}

}  // namespace korvix
