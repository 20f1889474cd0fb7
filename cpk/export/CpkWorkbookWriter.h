#pragma once

#include "cpk/export/CpkWorkbook.h"

namespace korvix {

// What a workbook save calls: ExportWorkbook of CpkWorkbook.h, once installed. libxlsxwriter, with minizip and libcrypto below it,
// is loaded only by a run that writes a workbook: the program installs a
// writer that loads the module holding the real one on its first call.
// Without one the save fails with a reason.
using CpkWorkbookWriter = bool (*)(const GridModel& grid, const CpkWorkbookLayout& layout, const QString& fileName,
                                   QString* error, const std::vector<ScreeningRow>& screening,
                                   const std::vector<ItemByStation>& stations);
void setCpkWorkbookWriter(CpkWorkbookWriter writer);
CpkWorkbookWriter cpkWorkbookWriter();

}  // namespace korvix
