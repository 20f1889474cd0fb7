#pragma once

#include "cpk/charts/ChartColumn.h"
#include "cpk/grid/GridModel.h"
#include "cpk/stats/CapabilityAnalysis.h"

#include <QString>
#include <QStringList>
#include <climits>
#include <optional>
#include <vector>

namespace korvix {

// The capability analysis of one item column of a result grid, with what
// the grid says of it.
struct ItemCapability {
    QString itemName;
    int column = 0;             // the grid column
    bool failedInGrid = false;  // its Cpk cell in the fail colours
    stats::CapabilityLimits limits;
    ChartColumn source;           // what the grid holds of the item
    std::vector<double> samples;  // grid order: first loaded (oldest) first
    stats::CapabilityAnalysis analysis;
};

// The analysis's settings as the user keeps them: the confidence level of
// the bounds from the setting CapabilityConfidence (0.95 when it is absent
// or not a level between 0 and 1).
stats::CapabilitySettings UserCapabilitySettings();

// The limits of a chart column as the analysis takes them: USL and LSL when
// numbers, the grid's SL as the centre when both are.
stats::CapabilityLimits CapabilityLimitsOf(const ChartColumn& column);

ItemCapability AnalyseColumn(const ChartColumn& column, int gridColumn, std::optional<double> minimumCpk,
                             const stats::CapabilitySettings& settings = UserCapabilitySettings());

// An item column of a result grid as read from it, to be analysed later
// (on another thread too: it holds nothing of the grid).
struct ItemColumn {
    int gridColumn = 0;
    ChartColumn column;
};
// Grid column `column` when it is an item column with samples of a grid
// laid out with `lastHeaderRow`; none otherwise, also for a grid without
// a result layout.
std::optional<ItemColumn> ReadItemColumn(const GridModel& grid, int column, int lastHeaderRow);
// Every such column, in column order; of the columns `from` to before
// `to` when given (a slice of a large grid).
std::vector<ItemColumn> ReadItemColumns(const GridModel& grid, int lastHeaderRow, int from = 0, int to = INT_MAX);

// Every item column of a result grid laid out with `lastHeaderRow` that has
// samples, in column order. `minimumCpk` the Cpk limit (none: nothing
// passes only by chance).
std::vector<ItemCapability> AnalyseResultGrid(const GridModel& grid, int lastHeaderRow,
                                              std::optional<double> minimumCpk,
                                              const stats::CapabilitySettings& settings = UserCapabilitySettings());

// The items worst first: by the lower of Cpk and Ppk, lowest first, items
// with neither last; ties keep column order.
std::vector<const ItemCapability*> WorstFirst(const std::vector<ItemCapability>& items);

// A figure as the report and the window show it: `decimals` fixed decimals,
// "*" without a value.
QString FigureText(const stats::Figure& figure, int decimals = 3);
// A p-value: four decimals, "< 0.0001" below them.
QString PValueText(const stats::Figure& p);

// The table of an item's capability report: every figure with its caption
// and its text (a reason in place of a missing value), then the notes the
// figures call for (which sigma the grid's is, doubtful normal-model
// indices, a pass by chance). The percentile index is listed when normality
// is rejected.
struct ReportLine {
    QString caption;
    QString value;
    bool flagged = false;  // a mark that is set, or a figure past the minimum
};
struct ItemReportTable {
    std::vector<ReportLine> lines;
    QStringList notes;
};
ItemReportTable ItemReportTableOf(const ItemCapability& item, std::optional<double> minimumCpk,
                                  const stats::CapabilitySettings& settings = UserCapabilitySettings());

// The screening table: one row per item, worst first.
QStringList ScreeningCaptions();
struct ScreeningRow {
    const ItemCapability* item = nullptr;
    QStringList texts;  // one per caption
    // The numbers behind the texts of the figure columns (Cpk .. Expected
    // ppm), in caption order from the second caption on.
    std::vector<stats::Figure> figures;
    bool failed = false;     // the grid fails it
    bool byChance = false;   // Cpk or Ppk passes only by chance
    bool nonNormal = false;  // the Anderson-Darling test rejects normality
};
std::vector<ScreeningRow> ScreeningRows(const std::vector<ItemCapability>& items);

}  // namespace korvix
