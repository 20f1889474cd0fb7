#pragma once

#include "loadrenum/RenumberLoad.h"

#include <QString>

namespace korvix::loadrenum {

// One sentence on what a run exchanged (or, for a dry run, would exchange)
// and how many rows: the command's last line and the window's status. Empty
// after a silent stop, when nothing ran.
QString RenumberSummary(const RenumberLoad::Result& result);

}  // namespace korvix::loadrenum
