#pragma once

#include "cpk/grid/GridModel.h"
#include "cpk/run/SpecLimits.h"

#include <QString>
#include <vector>

namespace korvix {

struct ChartSample {
    double value = 0;
    bool adjusted = false;  // the cell carries the adjustment's background (CpkWorkspace::kAdjustedBack)
};

// One item column of the result grid as the charts use it: what the grid
// holds now, edits and adjusted samples included.
struct ChartColumn {
    QString itemName;
    QString upperLimit = SpecLimits::kNone;  // number texts, "*" for none
    QString lowerLimit = SpecLimits::kNone;
    QString specCenter = SpecLimits::kNone;
    std::vector<ChartSample> samples;  // in grid order: first loaded (oldest) first
    int skippedCells = 0;              // sample cells holding text that is no number
    bool failedInGrid = false;         // the grid shows its Cpk in the fail colours
};

// Reads column `column` of the result grid laid out with `lastHeaderRow`
// (the LSL row): SL, USL and LSL from the three rows above and including it
// (the centre as the number the grid keeps beside its three-decimal text),
// the samples from every row below it. Empty sample cells (a column with
// fewer samples than the grid has rows) are left out silently, other texts
// that are no number are counted in skippedCells. Throws std::out_of_range
// for a column or layout outside the grid.
ChartColumn ReadChartColumn(const GridModel& grid, int column, int lastHeaderRow);

}  // namespace korvix
