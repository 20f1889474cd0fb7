#include "cpk/charts/ScreeningWork.h"

#include "cpk/workspace/CpkWorkspace.h"

#include <algorithm>

namespace korvix {

namespace {

// Work without columns yet: the Cpk limit and the user's settings, read
// here because the settings belong to this thread.
ScreeningWork judgedBy(std::optional<double> cpkLimit)
{
    ScreeningWork work;
    work.cpkLimit = cpkLimit;
    work.settings = UserCapabilitySettings();
    return work;
}

}  // namespace

ScreeningWork ScreeningWork::ofGrid(const GridModel& grid, int lastHeaderRow, std::optional<double> cpkLimit)
{
    ScreeningWork work = judgedBy(cpkLimit);
    work.columns = ReadItemColumns(grid, lastHeaderRow);
    return work;
}

ScreeningWork ScreeningWork::ofRun(const CpkWorkspace& workspace, std::optional<double> cpkLimit)
{
    ScreeningWork work = ofRunWithoutColumns(workspace, cpkLimit);
    work.columns = ReadItemColumns(workspace.dataShow(), workspace.state().lastHeaderRow);
    return work;
}

ScreeningWork ScreeningWork::ofRunWithoutColumns(const CpkWorkspace& workspace, std::optional<double> cpkLimit)
{
    ScreeningWork work = judgedBy(cpkLimit);
    work.stations = workspace.stationBreakdown();
    return work;
}

ScreeningWork ScreeningWork::ofColumn(const GridModel& grid, int lastHeaderRow, std::optional<double> cpkLimit,
                                      std::shared_ptr<const CapabilityScreening> base, int column)
{
    ScreeningWork work = judgedBy(cpkLimit);
    if (auto item = ReadItemColumn(grid, column, lastHeaderRow))
        work.columns.push_back(std::move(*item));
    work.replaced = {column};
    if (base)
        work.stations = base->stations();
    work.base = std::move(base);
    return work;
}

std::optional<CapabilityScreening> ScreeningWork::analyse(const std::atomic<bool>& dropped) const
{
    std::vector<ItemCapability> items;
    if (base)
        for (const ItemCapability& item : base->items())
            if (std::find(replaced.begin(), replaced.end(), item.column) == replaced.end())
                items.push_back(item);
    for (const ItemColumn& c : columns) {
        if (dropped.load(std::memory_order_relaxed))
            return std::nullopt;
        items.push_back(AnalyseColumn(c.column, c.gridColumn, cpkLimit, settings));
    }
    // Column order, as a screening of the whole grid has them.
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemCapability& a, const ItemCapability& b) { return a.column < b.column; });
    CapabilityScreening screening(std::move(items));
    screening.setStations(stations);
    return screening;
}

}  // namespace korvix
