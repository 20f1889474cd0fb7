#pragma once

#include "cpk/charts/CapabilityScreening.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace korvix {

class CpkWorkspace;

// One screening of a result grid as a piece of work: the item columns read
// from the grid at one moment, with the settings the analysis takes. It
// holds nothing of the grid or the workspace, so it is analysed on another
// thread while the grid goes on changing.
struct ScreeningWork {
    std::vector<ItemColumn> columns;  // the columns to analyse
    // An edit's work: the last screening, whose items of the `replaced`
    // columns give way to the analyses of `columns`; the other items stay.
    std::shared_ptr<const CapabilityScreening> base;
    std::vector<int> replaced;
    std::optional<double> cpkLimit;
    stats::CapabilitySettings settings;
    std::vector<ItemByStation> stations;

    // Every item of a result grid laid out with `lastHeaderRow`.
    static ScreeningWork ofGrid(const GridModel& grid, int lastHeaderRow, std::optional<double> cpkLimit);
    // Every item of `workspace`'s result grid, with the run's figures per station.
    static ScreeningWork ofRun(const CpkWorkspace& workspace, std::optional<double> cpkLimit);
    // The same without the columns, which are read apart (a slice at a time).
    static ScreeningWork ofRunWithoutColumns(const CpkWorkspace& workspace, std::optional<double> cpkLimit);
    // `base` (its stations too) with grid column `column` read anew: an
    // edit changes one column.
    static ScreeningWork ofColumn(const GridModel& grid, int lastHeaderRow, std::optional<double> cpkLimit,
                                  std::shared_ptr<const CapabilityScreening> base, int column);

    // The screening; none when `dropped` is set before it is done (the
    // grid changed meanwhile, so the result would be stale).
    std::optional<CapabilityScreening> analyse(const std::atomic<bool>& dropped) const;
};

}  // namespace korvix
