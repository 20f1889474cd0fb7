#pragma once

#include "cpk/grid/GridModel.h"
#include "testplan/TestPlanState.h"

#include <QRect>
#include <QVector>

namespace korvix::testplan {

// The test-plan grid as designed: two fixed header rows, one fixed column.
GridModel MakeTestPlanGrid();

// Clears `grid` and lays the state out in it: 2N+6 columns, the two header
// rows, then per step one row (a "Set Up Function"), two, or as many as its
// conditions; no merged cells. Lets events be processed at every step.
void LayOutTestPlanGrid(const TestPlanState& state, GridModel& grid);

// Each caption of the first header row names a group of columns ("Input",
// "Output Condition(A)", ...) and is wider than one column: shown, it reads
// across the group's empty cells, as the workbook merges them. The grid
// itself keeps its cells unmerged. One rectangle (x = column, width) per
// caption followed by empty cells.
QVector<QRect> GroupCaptionSpans(const GridModel& grid);

}  // namespace korvix::testplan
