#pragma once

#include "loadrenum/RenumberLoad.h"

#include <QString>

namespace korvix::loadrenum {

// One sentence on what a run exchanged (or, for a dry run, would exchange)
// and how many rows: the command's last line and the window's status. After
// a stop, why nothing ran.
QString RenumberSummary(const RenumberLoad::Result& result);

}  // namespace korvix::loadrenum
