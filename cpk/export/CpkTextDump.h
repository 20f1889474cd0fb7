#pragma once

#include "cpk/grid/GridModel.h"

#include <QString>

namespace korvix {

// The result grid as a plain dump: one line per grid row, every cell's text
// followed by "," (the last one too), lines ended by CR LF, UTF-8. Not the
// Cpk text file the text-file run reads. Through the checked atomic write:
// false and the reason in `error` on failure, an existing file unchanged.
bool ExportText(const GridModel& grid, const QString& fileName, QString* error = nullptr);

QByteArray CpkTextDump(const GridModel& grid);

}  // namespace korvix
