/*
 * Splits one item's samples by station, has stats::CompareStations test the groups against each
 * other, and turns the result into figures and table rows. One index links everything: entry i of
 * the chosen stations, of the sample groups and of the test results is the same station. The
 * figure functions give a value or the reason it is undefined, and StationBreakdownTable decides
 * which of those reasons are written out.
 */
#include "cpk/workspace/StationBreakdown.h"

#include "cpk/run/Capability.h"
#include "cpk/run/CpkWindowState.h"
#include "cpk/run/LogSources.h"
#include "cpk/stats/UndefinedReasons.h"

namespace korvix {

namespace {

// 17 significant digits are enough to read back the same double; 0.1 is written as
// 0.10000000000000001.
QString number(double x) { return QString::number(x, 'g', 17); }

// In full; without a value its reason when `reasons`, else nothing.
QStringList numbers(const std::vector<stats::Figure>& figures, bool reasons)
{
    QStringList texts;
    for (const stats::Figure& f : figures)
        texts << (f.value ? number(*f.value) : reasons ? QString::fromStdString(f.undefinedReason) : QString());
    return texts;
}

// The grid's Cpk of `samples` under the limits of `item`.
double cpkOf(const CpkWindowState& item, const std::vector<double>& samples)
{
    // Computed on a state of its own, so the caller's samples and Cpk stay as they are.
    CpkWindowState s;
    s.upperLimit = item.upperLimit;
    s.lowerLimit = item.lowerLimit;
    s.specCenter = item.specCenter;
    s.statCount = int(samples.size());
    // Samples count from 1 in the state and from 0 in the vector.
    for (int k = 1; k <= s.statCount; ++k)
        s.setSample(k, samples[std::size_t(k - 1)]);
    ScanSamples(s);
    ComputeCapability(s);
    return s.cpk;
}

}  // namespace

ItemByStation BreakDownByStation(const CpkWindowState& state, const QString& item, int resultColumn, int inputColumn,
                                 const LogSources& sources, const QStringList& stations)
{
    ItemByStation out;
    out.item = item;
    out.resultColumn = resultColumn;
    out.inputColumn = inputColumn;
    out.n = state.statCount;
    out.mean = state.sampleMean;
    out.sigma = state.sigma;
    out.cpk = state.cpk;
    std::vector<std::vector<double>> groups(std::size_t(stations.size()));
    for (int k = 1; k <= state.statCount; ++k) {
        const int station = sources.stationOf(k, inputColumn);
        // A sample whose station is not in the list joins no group but still counts in out.n, so
        // the stations' counts can add up to less than the item's.
        if (station >= 0 && station < int(groups.size()))
            groups[std::size_t(station)].push_back(state.sampleValues[std::size_t(k)]);
    }
    out.tests = stats::CompareStations(groups);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const stats::GroupSummary& g = out.tests.groups[i];
        StationFigures f{stations[qsizetype(i)], g.n, g.mean, g.sigma, std::nullopt, out.tests.meanDiffers[i],
                         out.tests.sigmaDiffers[i]};
        // With fewer samples the Cpk stays empty, and StationFigureValues gives the reason
        // instead.
        if (g.n >= 2)
            f.cpk = cpkOf(state, groups[i]);
        out.stations.push_back(f);
    }
    return out;
}

stats::Figure PValueFigure(const stats::GroupTest& test)
{
    return test.defined ? stats::Figure{test.pValue, {}} : stats::Figure{std::nullopt, test.undefinedReason};
}

std::vector<stats::Figure> StationTestFigures(const ItemByStation& item)
{
    return {PValueFigure(item.tests.anova), PValueFigure(item.tests.brownForsythe), PValueFigure(item.tests.bartlett)};
}

std::vector<stats::Figure> StationFigureValues(const StationFigures& f)
{
    namespace reason = stats::reason;
    // Stands in for sigma and Cpk. One sample gives n and mean but kFewerThanTwo for these two; no
    // samples give kNoSamples for all but n.
    const stats::Figure fewer = stats::noFigure(f.n > 0 ? reason::kFewerThanTwo : reason::kNoSamples);
    return {stats::figureOf(f.n), f.n > 0 ? stats::figureOf(f.mean) : stats::noFigure(reason::kNoSamples),
            f.n > 1 ? stats::figureOf(f.sigma) : fewer, f.cpk ? stats::figureOf(*f.cpk) : fewer};
}

std::vector<stats::Figure> CombinedFigureValues(const ItemByStation& item)
{
    return {stats::figureOf(item.n), stats::figureOf(item.mean), stats::figureOf(item.sigma), stats::figureOf(item.cpk)};
}

std::vector<QStringList> StationBreakdownTable(const std::vector<ItemByStation>& items)
{
    // Rows below must fill these 11 columns in this order: 2 names, 4 figures, 2 flags and 3
    // p-values.
    std::vector<QStringList> rows{{QStringLiteral("Item"), QStringLiteral("Station"), QStringLiteral("n"),
                                   QStringLiteral("Mean"), QStringLiteral("Sigma"), QStringLiteral("Cpk"),
                                   QStringLiteral("Mean differs"), QStringLiteral("Sigma differs"),
                                   QStringLiteral("ANOVA p"), QStringLiteral("Brown-Forsythe p"),
                                   QStringLiteral("Bartlett p")}};
    for (const ItemByStation& item : items) {
        // The tests compare the stations as a whole, so their p-values, or the reasons for having
        // none, stand in this row; the flags belong to single stations and are blank here.
        rows.push_back(QStringList{item.item, QStringLiteral("All")} + numbers(CombinedFigureValues(item), false)
                       + QStringList{QString(), QString()} + numbers(StationTestFigures(item), true));
        for (const StationFigures& f : item.stations)
            rows.push_back(QStringList{item.item, f.station} + numbers(StationFigureValues(f), false)
                           + QStringList{f.meanDiffers ? QStringLiteral("yes") : QString(),
                                         f.sigmaDiffers ? QStringLiteral("yes") : QString(), QString(), QString(),
                                         QString()});
    }
    return rows;
}

}  // namespace korvix
