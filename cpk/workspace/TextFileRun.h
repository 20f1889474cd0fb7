#pragma once

#include "cpk/workspace/CpkWorkspace.h"

namespace korvix {

// The Cpk run over a Cpk text file instead of the logs: line 1 the item
// names, then one sample per line, the next-to-last line ("Max" in its first
// field) the upper limits and the last line the lower limits. With "Check
// all test program" the chosen file (…1.txt) is one member of a series
// …1.txt to …10.txt whose columns follow each other. Fills the result grid
// as the log run does; the conditions come from the chosen program.
// Messages go through the dialog seam.
CpkWorkspace::RunOutcome RunCpkFromTextFile(CpkWorkspace& workspace);

}  // namespace korvix
