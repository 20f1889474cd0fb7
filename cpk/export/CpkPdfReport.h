#pragma once

#include "cpk/charts/CapabilityChartData.h"
#include "cpk/charts/ItemCapability.h"
#include "cpk/grid/GridModel.h"
#include "cpk/workspace/StationBreakdown.h"

#include <QString>
#include <vector>

namespace korvix {

// The result grid as a printable PDF table, as the window shows it: the
// captions in the header look, the cells with their background and text
// colours (a failing Cpk blue with yellow text, adjusted samples on
// yellow). A4 landscape; columns that do not fit continue on further pages,
// each repeating the caption column and the item-name row, and so do rows.
// `title` heads every page. Before the grid, the screening table when
// `screening` has rows, with the figures per station of `stations`
// (PaintScreeningPages). After the grid, one page per entry of
// `itemCharts` with the item's two charts, drawn by the installed
// chartPagePainter (none installed: no chart pages). Needs the graphical
// application (fonts; the widgets for chart pages); through the checked
// atomic write: false and the reason in `error` on failure, an existing
// file unchanged.
bool ExportPdf(const GridModel& grid, const QString& title, const QString& fileName, QString* error = nullptr,
               const std::vector<CapabilityChartData>& itemCharts = {},
               const std::vector<ScreeningRow>& screening = {}, const std::vector<ItemByStation>& stations = {});

// Makes ExportPdf the writer of PDF saves and ExportCapabilityReport that of
// the capability report (PdfReportWriter.h).
void InstallPdfReport();

// Empty when `pdf` ends as a whole document does (its cross-reference
// table where "startxref" says, every object where the table says, "%%EOF"
// last); else what is wrong.
QString PdfDocumentProblem(const QByteArray& pdf);

}  // namespace korvix
