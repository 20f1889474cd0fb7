#pragma once

#include "cpk/charts/ItemCapability.h"
#include "cpk/workspace/StationBreakdown.h"

#include <QString>
#include <QStringList>
#include <vector>

// What the screening table and an item's report show of a run over several
// stations: the per-station figures beside the combined ones, as texts.
namespace korvix {

// The item in grid column `column`; nullptr when the run split none there.
const ItemByStation* BreakdownOfColumn(const std::vector<ItemByStation>& items, int column);

// The screening table's columns after a run over several stations.
QStringList StationScreeningCaptions();
// One text per caption: which of the means and spreads differ across the
// stations (the analysis of variance, the Brown-Forsythe test), then the
// p-values of the three tests.
QStringList StationScreeningTexts(const ItemByStation& item);
// The tooltips, one per caption: the stations whose mean or spread differs
// from the others' ("Mean differs at S2; sigma at S1, S2"), then why a test
// has no p-value (empty where it has one).
QStringList StationScreeningTips(const ItemByStation& item);

// The report's table of the stations: the combined figures first, then one
// row per station, with whether its mean or spread differs from the others'.
struct StationReportTable {
    QStringList captions;
    int firstMark = 5;               // the columns from here on are marks, empty when not set
    std::vector<QStringList> rows;  // one text per caption
    QString tests;  // "ANOVA p = 0.1234, Brown-Forsythe p = …, Bartlett p = …"
};
StationReportTable StationReportTableOf(const ItemByStation& item);

// The screening pages' table of the stations: "Item" before the report
// table's captions, then for each of `rows` (in their order) that the run
// split, its report table's rows, each led by the item's name. Empty (no
// captions) when the run split none of them.
StationReportTable StationScreeningTable(const std::vector<ScreeningRow>& rows,
                                         const std::vector<ItemByStation>& stations);

// The captions of StationFigureValues: "n", "Mean", "Sigma", "Cpk".
QStringList StationFigureCaptions();
// "Mean, sigma", "Mean", "Sigma" or empty: which of the station's differ.
QString StationDiffersText(const StationFigures& station);
// The screening sheet's captions of the stations' columns: per station in
// the run's order "<station> n", "<station> Mean", "<station> Sigma",
// "<station> Cpk", "<station> differs".
QStringList StationColumnCaptions(const ItemByStation& item);

}  // namespace korvix
