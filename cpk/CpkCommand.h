#pragma once

#include "app/CliCommand.h"
#include "cpk/GridModel.h"

namespace korvix {

// `korvix4100tools cpk --program P --from YYYY-MM-DD --to YYYY-MM-DD
// [--sample-size N] [--limit X]`: the Cpk run on the local test system
// without a window. Prints the result grid; status 1 when an item fails
// the limit, 3 when no result could be computed, 2 for usage errors.
CliCommand cpkCommand();

// The result grid as aligned text; a failing Cpk cell is marked " FAIL".
QString CpkResultText(const GridModel& grid);

}  // namespace korvix
