#pragma once

#include "cpk/export/CapabilityReport.h"

#include <QString>
#include <vector>

class QPagedPaintDevice;

namespace korvix {

// Parts of the capability report on a printer (or any paged device of any
// resolution): the pages as the PDF report lays them out, scaled to the
// device. Each throws std::runtime_error when the device cannot be drawn on.

// One item's page.
void PrintItemCapabilityPage(QPagedPaintDevice& device, const ItemCapability& item,
                             const CapabilityReportOptions& options);

// The screening table of `rows` (in their order), on as many pages as it
// needs, with the figures per station of a run over several.
void PrintScreeningPages(QPagedPaintDevice& device, const std::vector<ScreeningRow>& rows, const QString& title,
                         const std::vector<ItemByStation>& stations = {});

}  // namespace korvix
