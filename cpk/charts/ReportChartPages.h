#pragma once

#include "cpk/charts/CapabilityChartData.h"
#include "cpk/grid/GridModel.h"

#include <QRect>
#include <functional>
#include <vector>

class QPainter;

namespace korvix {

// Draws one item's charts into `area` of a report page (pixels at the
// report's resolution). Drawing needs Qt Charts, which the core does not
// link: the chart library installs the painter (InstallChartPages), the
// executable does so at start. Without one a report holds the grid alone.
using ChartPagePainter = std::function<void(QPainter& painter, const QRect& area, const CapabilityChartData& data)>;
void setChartPagePainter(ChartPagePainter painter);
const ChartPagePainter& chartPagePainter();

// The chart data of every item column of a result grid that the grid shows
// as failing (its Cpk cell in the fail colours), in column order. Columns
// that cannot be charted (no samples) are left out.
std::vector<CapabilityChartData> FailingItemCharts(const GridModel& grid, int lastHeaderRow);

}  // namespace korvix
