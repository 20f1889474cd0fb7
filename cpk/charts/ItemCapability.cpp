#include "cpk/charts/ItemCapability.h"

#include "app/Settings.h"

#include "cpk/charts/CapabilityChartData.h"
#include "cpk/grid/NumberText.h"
#include "cpk/stats/CapabilityFigureList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvix {
namespace {

std::optional<double> numberOf(const QString& text)
{
    if (!NumberText::isNumber(text))
        return std::nullopt;
    return NumberText::toNumber(text);
}

// The lower of Cpk and Ppk; none without either.
std::optional<double> screeningKey(const ItemCapability& item)
{
    const auto& a = item.analysis;
    if (a.cpk.value && a.ppk.value)
        return std::min(*a.cpk.value, *a.ppk.value);
    return a.cpk.value ? a.cpk.value : a.ppk.value;
}

QString marksOf(const ScreeningRow& row)
{
    QStringList marks;
    if (row.failed)
        marks << QStringLiteral("fails");
    if (row.byChance)
        marks << QStringLiteral("passes only by chance");
    if (row.nonNormal)
        marks << QStringLiteral("not normal");
    return marks.join(QStringLiteral(", "));
}

QString reportText(const stats::NamedFigure& f)
{
    if (!f.figure.value)
        return QStringLiteral("* (%1)").arg(QString::fromStdString(f.figure.undefinedReason));
    const double v = *f.figure.value;
    switch (f.kind) {
    case stats::FigureKind::Count: return QString::number(qint64(v));
    case stats::FigureKind::Mark: return v != 0 ? QStringLiteral("yes") : QStringLiteral("no");
    case stats::FigureKind::PValue: return PValueText(f.figure);
    case stats::FigureKind::Ppm: return PpmText(v);
    case stats::FigureKind::Value: break;
    }
    return QString::number(v, 'g', 6);
}

bool isIndexKey(const char* key)
{
    for (const char* index : {"cp", "cpk", "pp", "ppk"})
        if (qstrcmp(key, index) == 0)
            return true;
    return false;
}

}  // namespace

ItemReportTable ItemReportTableOf(const ItemCapability& item, std::optional<double> minimumCpk,
                                  const stats::CapabilitySettings& settings)
{
    const stats::CapabilityAnalysis& a = item.analysis;
    ItemReportTable table;
    for (const stats::NamedFigure& f : stats::figureList(a)) {
        if (qstrcmp(f.key, "percentile_index") == 0 && !a.normality.rejected)
            continue;
        const bool markSet = f.kind == stats::FigureKind::Mark && f.figure.value && *f.figure.value != 0;
        const bool belowMinimum = isIndexKey(f.key) && minimumCpk && f.figure.value && !(*f.figure.value > *minimumCpk);
        table.lines.push_back({QString::fromLatin1(f.caption), reportText(f), markSet || belowMinimum});
    }
    table.notes << QStringLiteral("The grid's Sigma is the overall sigma (divisor n - 1), so its Cp and Cpk are Pp and "
                                  "Ppk here; Cp and Cpk use the within sigma MR-bar / 1.128.");
    const QString level = QString::number(settings.confidence * 100, 'g', 4);
    if (a.normality.rejected)
        table.notes << QStringLiteral("Normality is rejected (Anderson-Darling p < 0.05): the normal-model Cpk and Ppk "
                                      "are doubtful; the percentile index is given beside them.");
    if (minimumCpk && a.passesOnlyByChance)
        table.notes << QStringLiteral("Cpk passes %1 only by chance: its lower one-sided %2 % bound does not.")
                           .arg(QString::number(*minimumCpk), level);
    if (minimumCpk && a.ppkPassesOnlyByChance)
        table.notes << QStringLiteral("Ppk (the grid's Cpk) passes %1 only by chance: its lower one-sided %2 % bound "
                                      "does not.")
                           .arg(QString::number(*minimumCpk), level);
    return table;
}

stats::CapabilitySettings UserCapabilitySettings()
{
    stats::CapabilitySettings settings;
    const double level = Settings::getNumber(QStringLiteral("CapabilityConfidence"), settings.confidence);
    if (level > 0 && level < 1)
        settings.confidence = level;
    return settings;
}

stats::CapabilityLimits CapabilityLimitsOf(const ChartColumn& column)
{
    stats::CapabilityLimits limits{numberOf(column.upperLimit), numberOf(column.lowerLimit), std::nullopt};
    if (limits.upper && limits.lower)
        limits.target = numberOf(column.specCenter);
    return limits;
}

ItemCapability AnalyseColumn(const ChartColumn& column, int gridColumn, std::optional<double> minimumCpk,
                             const stats::CapabilitySettings& settings)
{
    ItemCapability item;
    item.itemName = column.itemName;
    item.column = gridColumn;
    item.failedInGrid = column.failedInGrid;
    item.limits = CapabilityLimitsOf(column);
    item.source = column;
    for (const ChartSample& s : column.samples)
        item.samples.push_back(s.value);
    item.analysis = stats::analyseCapability(item.samples, item.limits,
                                             minimumCpk.value_or(std::numeric_limits<double>::quiet_NaN()), settings);
    return item;
}

std::optional<ItemColumn> ReadItemColumn(const GridModel& grid, int column, int lastHeaderRow)
{
    if (lastHeaderRow < 3 || lastHeaderRow >= grid.rows() || column < grid.fixedCols() || column >= grid.cols())
        return std::nullopt;
    if (grid.textAt(0, column).trimmed().isEmpty())
        return std::nullopt;
    ChartColumn c = ReadChartColumn(grid, column, lastHeaderRow);
    if (c.samples.empty())
        return std::nullopt;
    return ItemColumn{column, std::move(c)};
}

std::vector<ItemColumn> ReadItemColumns(const GridModel& grid, int lastHeaderRow, int from, int to)
{
    std::vector<ItemColumn> columns;
    for (int column = std::max(from, grid.fixedCols()); column < std::min(to, grid.cols()); ++column)
        if (auto c = ReadItemColumn(grid, column, lastHeaderRow))
            columns.push_back(std::move(*c));
    return columns;
}

std::vector<ItemCapability> AnalyseResultGrid(const GridModel& grid, int lastHeaderRow,
                                              std::optional<double> minimumCpk,
                                              const stats::CapabilitySettings& settings)
{
    std::vector<ItemCapability> items;
    for (const ItemColumn& c : ReadItemColumns(grid, lastHeaderRow))
        items.push_back(AnalyseColumn(c.column, c.gridColumn, minimumCpk, settings));
    return items;
}

std::vector<const ItemCapability*> WorstFirst(const std::vector<ItemCapability>& items)
{
    std::vector<const ItemCapability*> order;
    for (const ItemCapability& item : items)
        order.push_back(&item);
    std::stable_sort(order.begin(), order.end(), [](const ItemCapability* a, const ItemCapability* b) {
        const auto ka = screeningKey(*a), kb = screeningKey(*b);
        if (ka && kb)
            return *ka < *kb;
        return ka.has_value() && !kb.has_value();
    });
    return order;
}

QString FigureText(const stats::Figure& figure, int decimals)
{
    if (!figure.value)
        return QStringLiteral("*");
    return QString::number(*figure.value, 'f', decimals);
}

QString PValueText(const stats::Figure& p)
{
    if (p.value && *p.value < 0.0001)
        return QStringLiteral("< 0.0001");
    return FigureText(p, 4);
}

QStringList ScreeningCaptions()
{
    return {QStringLiteral("Item"),           QStringLiteral("Cpk"),
            QStringLiteral("Ppk"),            QStringLiteral("Cpk lower bound"),
            QStringLiteral("AD p-value"),     QStringLiteral("Out-of-control points"),
            QStringLiteral("Expected ppm"),   QStringLiteral("Marks")};
}

std::vector<ScreeningRow> ScreeningRows(const std::vector<ItemCapability>& items)
{
    std::vector<ScreeningRow> rows;
    for (const ItemCapability* item : WorstFirst(items)) {
        const stats::CapabilityAnalysis& a = item->analysis;
        ScreeningRow row;
        row.item = item;
        row.failed = item->failedInGrid;
        row.byChance = a.passesOnlyByChance || a.ppkPassesOnlyByChance;
        row.nonNormal = a.normality.rejected;
        row.figures = {a.cpk, a.ppk, a.cpkBounds.lowerOneSided, a.normality.pValue,
                       stats::figureOf(a.charts.outOfControlPoints), a.ppm.expectedOverall};
        row.texts = {item->itemName,
                     FigureText(a.cpk),
                     FigureText(a.ppk),
                     FigureText(a.cpkBounds.lowerOneSided),
                     PValueText(a.normality.pValue),
                     QString::number(a.charts.outOfControlPoints),
                     PpmText(a.ppm.expectedOverall.value),
                     QString()};
        row.texts.back() = marksOf(row);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace korvix
