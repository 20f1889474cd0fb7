#pragma once

#include "cpk/workspace/TrendRun.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvix {

// What an item's report charts of a trend: its Cpk per period against the
// Cpk limit.
struct ItemTrendChart {
    QString item;
    QStringList periods;       // DateSpanText of each, in order
    std::vector<QPointF> cpk;  // x: the period's number, 1 for the first; periods without a Cpk left out
    double limit = 0;
    QString flags;  // "below limit, fell" as the trend table says them; empty when neither
};

// The item `item` of `trend`; none when the trend has no such item.
std::optional<ItemTrendChart> ItemTrendChartOf(const CpkTrend& trend, const QString& item);

// The chart's title: "Cpk per period", the flags in brackets when set.
QString ItemTrendChartTitle(const ItemTrendChart& chart);
// The period axis's title: "Period: 1 = <first period>, 5 = <last period>".
QString ItemTrendAxisTitle(const ItemTrendChart& chart);

}  // namespace korvix
