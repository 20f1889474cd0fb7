#pragma once

#include "app/CliCommand.h"
#include "cpk/run/CpkWindowState.h"
#include "cpk/grid/GridModel.h"

namespace korvix {

// `korvix4100tools cpk --program P --from YYYY-MM-DD --to YYYY-MM-DD
// [--sample-size N] [--limit X]`, or `cpk --text-file FILE [--series]`: the
// Cpk run without a window, the log run on the local test system. Prints
// the result grid (`--format csv|json`: with every capability figure of
// every item); `--save FILE [--formulas]` also writes it as the Save button
// does, `--report FILE.pdf [--all-items]` the capability report. Status 1 when an item fails the limit, 3 when no result could
// be computed or a fault ended the run (then the columns computed before it
// are printed), 4 when the file could not be saved, 2 for usage errors.
// `--station S` reads station S instead; several `--station` read their logs
// together and add the figures per station (`--skip-unreachable` goes on
// without a station that cannot be reached); `--trend week|month` adds the
// Cpk per period.
CliCommand cpkCommand();

// The result grid as aligned text, in UTF-8 as it is printed; a failing Cpk
// cell is marked " FAIL".
QByteArray CpkResultText(const GridModel& grid);

// A copy of a result grid cut to the columns and samples a run has written,
// as the end of a run trims it (for a run that a fault ended).
GridModel ComputedColumns(const GridModel& grid, const CpkWindowState& state);

}  // namespace korvix
