#pragma once

#include "cpk/GridModel.h"
#include "testplan/TestPlanState.h"

namespace korvix::testplan {

// The test-plan grid as designed: two fixed header rows, one fixed column.
GridModel MakeTestPlanGrid();

// Clears `grid` and lays the state out in it: 2N+6 columns, the two header
// rows, then per step one row (a "Set Up Function"), two, or as many as its
// conditions; no merged cells. Lets events be processed at every step.
void LayOutTestPlanGrid(const TestPlanState& state, GridModel& grid);

}  // namespace korvix::testplan
