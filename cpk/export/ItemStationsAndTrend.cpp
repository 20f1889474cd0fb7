#include "cpk/export/ItemStationsAndTrend.h"

#include "cpk/charts/ChartColours.h"
#include "cpk/charts/StationScreening.h"
#include "cpk/export/ReportPlot.h"
#include "cpk/export/ReportTable.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace korvix {

void PaintItemStations(QPainter& painter, const QRect& box, const ItemByStation& item)
{
    const StationReportTable report = StationReportTableOf(item);
    ReportTable table;
    table.captions = report.captions;
    table.rows = report.rows;
    table.padding = 2;
    table.leftAligned = [](int c) { return c == 0; };
    table.failColours = [firstMark = report.firstMark](int, int c, const QString& text) {
        return c >= firstMark && !text.isEmpty();
    };
    const QFontMetrics metrics(painter.font(), painter.device());
    const int rowHeight = metrics.height() + 2 * table.padding;
    const std::vector<int> widths = ReportColumnWidths(metrics, table);
    painter.setPen(Qt::black);
    painter.drawText(QRect(box.left(), box.top(), box.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Per station"));
    int y = box.top() + rowHeight;
    // As many stations as the box holds below the captions, with the tests' line.
    const int fit = std::max(0, (box.bottom() - y) / rowHeight - 2);
    for (int r = -1; r < std::min(int(table.rows.size()), fit); ++r) {
        PaintReportTableRow(painter, table, widths, box.left(), y, rowHeight, r);
        y += rowHeight;
    }
    painter.setPen(Qt::black);
    painter.drawText(QRect(box.left(), y + 2, box.width(), box.bottom() - y - 2),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, report.tests);
}

void PaintItemTrend(QPainter& painter, const QRect& box, const ItemTrendChart& chart)
{
    using namespace chart_colours;
    const double periods = std::max(double(chart.periods.size()), 1.0);
    double low = chart.limit, high = chart.limit;
    for (const QPointF& p : chart.cpk) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    ReportPlot plot(painter, box, ItemTrendChartTitle(chart), 0.5, periods + 0.5, low, high, ItemTrendAxisTitle(chart),
                    QStringLiteral("Cpk"), true);
    plot.horizontal(chart.limit, QStringLiteral("Cpk Limit"), kLimit);
    if (chart.cpk.empty()) {
        plot.note(QStringLiteral("No period has enough samples for a Cpk."));
        return;
    }
    plot.polyline(chart.cpk, kSamples);
    plot.points(chart.cpk, kSamples);
}

}  // namespace korvix
