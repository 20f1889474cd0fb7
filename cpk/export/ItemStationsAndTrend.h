#pragma once

#include "cpk/charts/ItemTrendChart.h"
#include "cpk/workspace/StationBreakdown.h"

#include <QRect>

class QPainter;

namespace korvix {

// What an item's report page shows below its charts beside the grid's
// figures, drawn with the painter alone.

// The item's figures per station (the combined ones first, the marks that
// are set in the fail colours), the tests' p-values below them, from the
// top left of `box`.
void PaintItemStations(QPainter& painter, const QRect& box, const ItemByStation& item);

// The item's Cpk per period against the Cpk limit.
void PaintItemTrend(QPainter& painter, const QRect& box, const ItemTrendChart& chart);

}  // namespace korvix
