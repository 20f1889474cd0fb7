#pragma once

#include "cpk/charts/ItemCapability.h"
#include "cpk/workspace/StationBreakdown.h"
#include "cpk/workspace/TrendRun.h"

#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPdfWriter;

namespace korvix {

// What the capability report holds beside the items.
struct CapabilityReportOptions {
    QString title;                    // heads every page
    std::optional<double> minimumCpk; // the Cpk limit the grid judged by
    stats::CapabilitySettings settings;
    bool allItems = false;            // a page for every item, not only the failing ones
    // After a run over several stations, the items' figures per station:
    // the screening pages and each item's page show them.
    std::vector<ItemByStation> stations;
    // The run's trend: each item's page charts its Cpk per period.
    std::optional<CpkTrend> trend;
};

// The capability report as a PDF: the screening table first (continued on
// further pages when it is long), then one page per item the grid fails
// (every item with allItems), in screening order, each with the table of
// its figures and its charts: the histogram with the within and overall
// normal curves, the normal probability plot, the individuals and the
// moving-range charts, and below them the item's figures per station and
// its Cpk per period when the options hold them. Drawn with the painter alone (no widgets). Through
// the checked atomic write: false and the reason in `error` on failure, an
// existing file unchanged.
bool ExportCapabilityReport(const std::vector<ItemCapability>& items, const CapabilityReportOptions& options,
                            const QString& fileName, QString* error = nullptr);

// The screening table from its first page on: `newPage` is called before
// every page after the first it draws on. `page` is the paint rectangle.
// With `stations` (a run over several) the table has the columns of
// whether the stations differ, and pages of each item's figures per
// station follow it.
void PaintScreeningPages(QPainter& painter, const QRect& page, const QString& title,
                         const std::vector<ScreeningRow>& rows, const std::function<void()>& newPage,
                         const std::vector<ItemByStation>& stations = {});

// One item's report page into `page`.
void PaintItemCapabilityPage(QPainter& painter, const QRect& page, const ItemCapability& item,
                             const CapabilityReportOptions& options);

}  // namespace korvix
