#include "cpk/charts/ReportChartPages.h"

#include "cpk/run/CpkWindowState.h"

namespace korvix {
namespace {

ChartPagePainter& installedPainter()
{
    static ChartPagePainter painter;
    return painter;
}

}  // namespace

void setChartPagePainter(ChartPagePainter painter)
{
    installedPainter() = std::move(painter);
}

const ChartPagePainter& chartPagePainter()
{
    return installedPainter();
}

std::vector<CapabilityChartData> FailingItemCharts(const GridModel& grid, int lastHeaderRow)
{
    std::vector<CapabilityChartData> failing;
    if (lastHeaderRow < 3 || lastHeaderRow >= grid.rows())
        return failing;
    for (int column = grid.fixedCols(); column < grid.cols(); ++column) {
        if (grid.textAt(0, column).trimmed().isEmpty())
            continue;
        const ChartColumn items = ReadChartColumn(grid, column, lastHeaderRow);
        if (!items.failedInGrid || items.samples.empty() || int(items.samples.size()) > CpkWindowState::kMaxSamples)
            continue;
        CapabilityChartData data = ComputeChartData(items, std::nullopt);
        data.failed = true;
        failing.push_back(std::move(data));
    }
    return failing;
}

}  // namespace korvix
