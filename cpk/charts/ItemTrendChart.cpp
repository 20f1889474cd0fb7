#include "cpk/charts/ItemTrendChart.h"

#include <algorithm>

namespace korvix {

std::optional<ItemTrendChart> ItemTrendChartOf(const CpkTrend& trend, const QString& item)
{
    const auto found = std::find_if(trend.items.begin(), trend.items.end(),
                                    [&item](const ItemTrend& t) { return t.item == item; });
    if (found == trend.items.end())
        return std::nullopt;
    ItemTrendChart chart;
    chart.item = item;
    chart.limit = trend.limit;
    for (const DateSpan& span : trend.periods)
        chart.periods << DateSpanText(span);
    for (std::size_t p = 0; p < found->cells.size(); ++p)
        if (found->cells[p].cpk)
            chart.cpk.emplace_back(double(p + 1), *found->cells[p].cpk);
    chart.flags = TrendFlagsText(*found);
    return chart;
}

QString ItemTrendChartTitle(const ItemTrendChart& chart)
{
    return chart.flags.isEmpty() ? QStringLiteral("Cpk per period") : QStringLiteral("Cpk per period (%1)").arg(chart.flags);
}

QString ItemTrendAxisTitle(const ItemTrendChart& chart)
{
    const qsizetype periods = chart.periods.size();
    return QStringLiteral("Period: 1 = %1, %2 = %3")
        .arg(chart.periods.value(0))
        .arg(periods)
        .arg(chart.periods.value(periods - 1));
}

}  // namespace korvix
