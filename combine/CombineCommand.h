#pragma once

#include "app/CliCommand.h"

namespace korvix::combine {

// `combine --into NAME --from NAME --steps 3,1,5 [--dry-run]`: appends the
// source program's steps 3, 1 and 5 (in that order) to the receiving one.
CliCommand combineCommand();

}  // namespace korvix::combine
