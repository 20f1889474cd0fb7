#pragma once

#include "combine/CombineTestPrograms.h"

#include <QString>

namespace korvix::combine {

// Why the chosen entry without a source step ended the copy; empty when
// every entry's step exists.
QString MissingStepText(const CombineTestPrograms::Result& result, const CombineTestPrograms::Request& request);

// One sentence on what a run appended and under which numbers, what it left
// out, or why it did not run: the window's status.
QString CombineSummary(const CombineTestPrograms::Result& result, const CombineTestPrograms::Request& request);

}  // namespace korvix::combine
