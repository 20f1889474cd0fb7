#pragma once

#include "cpk/grid/GridModel.h"

#include <QString>
#include <optional>

// The result grid's painting, as the workspace's routines change it.
namespace korvix::workspace {

// Restores the grid's painting on every way out.
class RedrawGuard {
public:
    explicit RedrawGuard(GridModel& grid) : m_grid(grid) { m_grid.setRedraw(false); }
    ~RedrawGuard() { m_grid.setRedraw(true); }

private:
    GridModel& m_grid;
};

inline void paint(GridModel& grid, int row, int col, std::optional<Rgb> back, std::optional<Rgb> fore)
{
    grid.setRow(row);
    grid.setCol(col);
    if (back)
        grid.setCellBackColor(*back);
    if (fore)
        grid.setCellForeColor(*fore);
}

}  // namespace korvix::workspace
