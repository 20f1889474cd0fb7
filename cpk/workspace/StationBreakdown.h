#pragma once

#include "cpk/stats/Figure.h"
#include "cpk/stats/StationComparison.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvix {

class LogSources;
struct CpkWindowState;

// One station's share of an item's samples.
struct StationFigures {
    QString station;           // the entry as chosen ("[A]10.0.0.5", "Localhost")
    int n = 0;
    double mean = 0, sigma = 0;
    std::optional<double> cpk;  // as the grid computes it; none for fewer than 2 samples
    bool meanDiffers = false;   // significantly, see stats::StationComparison
    bool sigmaDiffers = false;
};

// An item of a run over several stations: the grid's figures of all
// samples together and the same per station, with the tests of whether the
// stations agree.
struct ItemByStation {
    QString item;
    int resultColumn = 0;
    int inputColumn = 0;  // of DataInput: where the samples' stations are known
    int n = 0;
    double mean = 0, sigma = 0, cpk = 0;
    std::vector<StationFigures> stations;  // in the order chosen
    stats::StationComparison tests;
};

// The item just computed on `state` (samples 1..statCount, limits, sigma
// and Cpk) from DataInput column `inputColumn`, split by the station each
// sample came from.
ItemByStation BreakDownByStation(const CpkWindowState& state, const QString& item, int resultColumn, int inputColumn,
                                 const LogSources& sources, const QStringList& stations);

// A test's p-value; the reason when the test does not apply.
stats::Figure PValueFigure(const stats::GroupTest& test);
// The p-values of the analysis of variance, the Brown-Forsythe and the
// Bartlett test, in that order.
std::vector<stats::Figure> StationTestFigures(const ItemByStation& item);
// One station's n, mean, sigma and Cpk, in that order; a figure its samples
// do not give has the reason.
std::vector<stats::Figure> StationFigureValues(const StationFigures& station);
// The same of all stations together.
std::vector<stats::Figure> CombinedFigureValues(const ItemByStation& item);

// The breakdown as a table: a header row, then per item a row for all
// stations together and one per station (n, mean, sigma, Cpk, the flags)
// and the p-values of the item's tests. Numbers in full precision.
std::vector<QStringList> StationBreakdownTable(const std::vector<ItemByStation>& items);

}  // namespace korvix
