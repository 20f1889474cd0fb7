#include "cpk/charts/StationScreening.h"

#include "cpk/charts/ItemCapability.h"

#include <algorithm>

namespace korvix {
namespace {

QString testPValueText(const stats::GroupTest& test)
{
    return PValueText(PValueFigure(test));
}

QString differsText(bool mean, bool sigma)
{
    if (mean && sigma)
        return QStringLiteral("Mean, sigma");
    if (mean)
        return QStringLiteral("Mean");
    return sigma ? QStringLiteral("Sigma") : QString();
}

// In a line of text: the reason stands where the p-value is missing.
QString testPValueLine(const char* name, const stats::GroupTest& test)
{
    return QStringLiteral("%1 p %2").arg(QLatin1String(name),
                                         test.defined ? QStringLiteral("= ") + testPValueText(test)
                                                      : QStringLiteral("undefined (%1)").arg(QString::fromStdString(test.undefinedReason)));
}

QString yesOrEmpty(bool flag)
{
    return flag ? QStringLiteral("yes") : QString();
}

QString differingText(const ItemByStation& item)
{
    return differsText(stats::Rejects(item.tests.anova), stats::Rejects(item.tests.brownForsythe));
}

// The stations marked by `marked`, joined.
QString stationsWhere(const ItemByStation& item, bool StationFigures::*marked)
{
    QStringList names;
    for (const StationFigures& f : item.stations)
        if (f.*marked)
            names << f.station;
    return names.join(QStringLiteral(", "));
}

QString differingTip(const ItemByStation& item)
{
    const QString mean = stationsWhere(item, &StationFigures::meanDiffers);
    const QString sigma = stationsWhere(item, &StationFigures::sigmaDiffers);
    QStringList parts;
    if (!mean.isEmpty())
        parts << QStringLiteral("Mean differs at %1").arg(mean);
    if (!sigma.isEmpty())
        parts << QStringLiteral("Sigma differs at %1").arg(sigma);
    if (!parts.isEmpty())
        return parts.join(QStringLiteral("; "));
    if (!item.tests.anova.defined && !item.tests.brownForsythe.defined)
        return QStringLiteral("No test applies: %1").arg(QString::fromStdString(item.tests.anova.undefinedReason));
    return differingText(item).isEmpty() ? QStringLiteral("The stations agree")
                                         : QStringLiteral("The stations differ, no one of them from all the others");
}

// The report's texts of n, mean, sigma and Cpk: n whole, the others fixed.
QStringList figureTexts(const std::vector<stats::Figure>& figures)
{
    QStringList texts;
    for (std::size_t i = 0; i < figures.size(); ++i)
        texts << FigureText(figures[i], i == 0 ? 0 : 3);
    return texts;
}

}  // namespace

const ItemByStation* BreakdownOfColumn(const std::vector<ItemByStation>& items, int column)
{
    const auto found =
        std::find_if(items.begin(), items.end(), [column](const ItemByStation& i) { return i.resultColumn == column; });
    return found == items.end() ? nullptr : &*found;
}

QStringList StationScreeningCaptions()
{
    return {QStringLiteral("Stations differ"), QStringLiteral("ANOVA p"), QStringLiteral("Brown-Forsythe p"),
            QStringLiteral("Bartlett p")};
}

QStringList StationScreeningTexts(const ItemByStation& item)
{
    QStringList texts{differingText(item)};
    for (const stats::Figure& p : StationTestFigures(item))
        texts << PValueText(p);
    return texts;
}

QStringList StationScreeningTips(const ItemByStation& item)
{
    QStringList tips{differingTip(item)};
    for (const stats::Figure& p : StationTestFigures(item))
        tips << QString::fromStdString(p.undefinedReason);
    return tips;
}

QStringList StationFigureCaptions()
{
    return {QStringLiteral("n"), QStringLiteral("Mean"), QStringLiteral("Sigma"), QStringLiteral("Cpk")};
}

QString StationDiffersText(const StationFigures& f)
{
    return differsText(f.meanDiffers, f.sigmaDiffers);
}

StationReportTable StationReportTableOf(const ItemByStation& item)
{
    StationReportTable table;
    table.captions = QStringList{QStringLiteral("Station")} + StationFigureCaptions()
                     + QStringList{QStringLiteral("Mean differs"), QStringLiteral("Sigma differs")};
    table.rows.push_back(QStringList{QStringLiteral("All stations")} + figureTexts(CombinedFigureValues(item))
                         + QStringList{QString(), QString()});
    for (const StationFigures& f : item.stations)
        table.rows.push_back(QStringList{f.station} + figureTexts(StationFigureValues(f))
                             + QStringList{yesOrEmpty(f.meanDiffers), yesOrEmpty(f.sigmaDiffers)});
    table.tests = QStringList{testPValueLine("ANOVA", item.tests.anova),
                              testPValueLine("Brown-Forsythe", item.tests.brownForsythe),
                              testPValueLine("Bartlett", item.tests.bartlett)}
                      .join(QStringLiteral(", "));
    return table;
}

StationReportTable StationScreeningTable(const std::vector<ScreeningRow>& rows,
                                         const std::vector<ItemByStation>& stations)
{
    StationReportTable table;
    for (const ScreeningRow& row : rows) {
        const ItemByStation* item = BreakdownOfColumn(stations, row.item->column);
        if (!item)
            continue;
        StationReportTable report = StationReportTableOf(*item);
        if (table.captions.isEmpty()) {
            table.captions = QStringList{QStringLiteral("Item")} + report.captions;
            table.firstMark = report.firstMark + 1;
        }
        for (const QStringList& texts : report.rows)
            table.rows.push_back(QStringList{item->item} + texts);
    }
    return table;
}

QStringList StationColumnCaptions(const ItemByStation& item)
{
    QStringList captions;
    for (const StationFigures& f : item.stations) {
        for (const QString& figure : StationFigureCaptions())
            captions << QStringLiteral("%1 %2").arg(f.station, figure);
        captions << QStringLiteral("%1 differs").arg(f.station);
    }
    return captions;
}

}  // namespace korvix
