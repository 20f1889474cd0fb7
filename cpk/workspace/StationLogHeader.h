#pragma once

#include "cpk/run/DailyLogTable.h"

#include <QString>
#include <optional>

namespace korvix {

namespace px {
class HeaderLayouts;
}

// A daily log table of a station's share as a run's first pass needs it:
// its columns (named as a statement over it names them) and its record
// count, from its header alone, read through ReadShareFileStart (the
// share's backend, not its FUSE folder). `file` is the table's file as
// Connection::tableFile found it, `table` its name; `layouts` parses the
// headers of one reader in turn. nullopt when the file has gone since it
// was found; throws for a damaged table or a failed read.
std::optional<DailyLogTable> ReadStationLogHeader(const QString& file, const QString& table,
                                                  px::HeaderLayouts& layouts);

}  // namespace korvix
