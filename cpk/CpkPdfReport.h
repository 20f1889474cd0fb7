#pragma once

#include "cpk/GridModel.h"

#include <QString>

namespace korvix {

// The result grid as a printable PDF table, as the window shows it: the
// captions in the header look, the cells with their background and text
// colours (a failing Cpk blue with yellow text, adjusted samples on
// yellow). A4 landscape; columns that do not fit continue on further pages,
// each repeating the caption column and the item-name row, and so do rows.
// `title` heads every page. Needs the graphical application (fonts);
// through the checked atomic write: false and the reason in `error` on
// failure, an existing file unchanged.
bool ExportPdf(const GridModel& grid, const QString& title, const QString& fileName, QString* error = nullptr);

}  // namespace korvix
