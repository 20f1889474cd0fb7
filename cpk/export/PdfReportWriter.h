#pragma once

#include "cpk/charts/CapabilityChartData.h"
#include "cpk/charts/ItemCapability.h"
#include "cpk/grid/GridModel.h"
#include "cpk/workspace/StationBreakdown.h"

#include <QString>
#include <functional>
#include <vector>

namespace korvix {

struct CapabilityReportOptions;

// What a PDF save and the capability report call to draw (ExportPdf of
// CpkPdfReport.h and ExportCapabilityReport of CapabilityReport.h, both
// installed by InstallPdfReport). Drawing needs Qt Gui, which a command
// that draws nothing does not load: the windows, and a command that writes
// a report, install them. Without one the save fails with a reason.
using PdfReportWriter = std::function<bool(const GridModel& grid, const QString& title, const QString& fileName,
                                           QString* error, const std::vector<CapabilityChartData>& itemCharts,
                                           const std::vector<ScreeningRow>& screening,
                                           const std::vector<ItemByStation>& stations)>;
void setPdfReportWriter(PdfReportWriter writer);
const PdfReportWriter& pdfReportWriter();

using CapabilityReportWriter = std::function<bool(const std::vector<ItemCapability>& items,
                                                  const CapabilityReportOptions& options, const QString& fileName,
                                                  QString* error)>;
void setCapabilityReportWriter(CapabilityReportWriter writer);
const CapabilityReportWriter& capabilityReportWriter();

}  // namespace korvix
