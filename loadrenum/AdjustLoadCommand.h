#pragma once

#include "app/CliCommand.h"

namespace korvix::loadrenum {

// `adjust-load --program NAME --old O --new N [--dry-run]`: the renumbering
// without a window, on the program of that name below the test-system home.
CliCommand adjustLoadCommand();

}  // namespace korvix::loadrenum
