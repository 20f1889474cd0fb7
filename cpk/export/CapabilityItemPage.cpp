#include "cpk/export/CapabilityReport.h"

#include "cpk/charts/CapabilityChartData.h"
#include "cpk/charts/ChartColours.h"
#include "cpk/charts/StationScreening.h"
#include "cpk/export/ItemStationsAndTrend.h"
#include "cpk/export/ReportPlot.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace korvix {
namespace {

constexpr int kPadding = 2;
constexpr int kTableWidth = 340;
using namespace chart_colours;

QColor colourOf(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

int paintTable(QPainter& painter, const QRect& area, const ItemReportTable& table)
{
    const QFontMetrics metrics(painter.font(), painter.device());
    const int rowHeight = metrics.height() + 2 * kPadding;
    const int captionWidth = area.width() * 3 / 5;
    int y = area.top();
    for (const ReportLine& line : table.lines) {
        const QRect caption(area.left(), y, captionWidth, rowHeight);
        const QRect value(area.left() + captionWidth, y, area.width() - captionWidth, rowHeight);
        painter.fillRect(caption, QColor(240, 240, 240));
        painter.fillRect(value, line.flagged ? colourOf(CpkWorkspace::kFailedBack) : QColor(Qt::white));
        painter.setPen(QColor(190, 190, 190));
        painter.drawRect(caption);
        painter.drawRect(value);
        painter.setPen(Qt::black);
        painter.drawText(caption.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(line.caption, Qt::ElideRight, caption.width() - 2 * kPadding));
        painter.setPen(line.flagged ? colourOf(CpkWorkspace::kFailedFore) : QColor(Qt::black));
        painter.drawText(value.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(line.value, Qt::ElideRight, value.width() - 2 * kPadding));
        y += rowHeight;
    }
    return y;
}

void paintNotes(QPainter& painter, const QRect& area, const QStringList& notes)
{
    painter.setPen(Qt::black);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, notes.join(QLatin1Char('\n')));
}

void paintHistogram(QPainter& painter, const QRect& box, const ItemCapability& item)
{
    const stats::CapabilityAnalysis& a = item.analysis;
    CapabilityChartData d;
    try {
        d = ComputeChartData(item.source, std::nullopt);
    } catch (const std::exception& e) {
        ReportPlot(painter, box, QStringLiteral("Capability histogram"), 0, 1, 0, 1).note(QString::fromUtf8(e.what()));
        return;
    }
    std::vector<CurvePoint> within, overall;
    const double area = d.n * d.binWidth;
    if (a.mean.value && a.sigmaWithin.value && *a.sigmaWithin.value > 0)
        within = NormalCurve(*a.mean.value, *a.sigmaWithin.value, area, d.plotLow, d.plotHigh);
    if (a.mean.value && a.sigmaOverall.value && *a.sigmaOverall.value > 0)
        overall = NormalCurve(*a.mean.value, *a.sigmaOverall.value, area, d.plotLow, d.plotHigh);
    double top = 1;
    for (const HistogramBin& b : d.bins)
        top = std::max(top, double(b.count));
    for (const auto* curve : {&within, &overall})
        for (const CurvePoint& p : *curve)
            top = std::max(top, p.y);
    ReportPlot plot(painter, box, QStringLiteral("Capability histogram"), d.plotLow, d.plotHigh, 0, top * 1.15,
                    QString(), QStringLiteral("Count"));
    for (const HistogramBin& b : d.bins)
        plot.bar(b.lower, b.upper, b.count, kBars);
    const auto curveOf = [](const std::vector<CurvePoint>& c) {
        std::vector<QPointF> points;
        for (const CurvePoint& p : c)
            points.emplace_back(p.x, p.y);
        return points;
    };
    if (!within.empty()) {
        plot.polyline(curveOf(within), kWithinCurve, 1.5, Qt::DashLine);
        plot.legend(QStringLiteral("Within"), kWithinCurve, Qt::DashLine);
    }
    if (!overall.empty()) {
        plot.polyline(curveOf(overall), kCurve, 1.5);
        plot.legend(QStringLiteral("Overall"), kCurve);
    }
    if (d.lowerLimit)
        plot.vertical(*d.lowerLimit, QStringLiteral("LSL"), kLimit);
    if (d.upperLimit)
        plot.vertical(*d.upperLimit, QStringLiteral("USL"), kLimit);
}

void paintProbabilityPlot(QPainter& painter, const QRect& box, const ItemCapability& item)
{
    const stats::Normality& t = item.analysis.normality;
    const QString title = QStringLiteral("Normal probability plot (AD p %1)").arg(PValueText(t.pValue));
    if (t.sortedSamples.size() < 2) {
        ReportPlot(painter, box, title, 0, 1, 0, 1).note(QStringLiteral("Fewer than 2 samples."));
        return;
    }
    const double zLow = t.normalScores.front(), zHigh = t.normalScores.back();
    ReportPlot plot(painter, box, title, t.sortedSamples.front(), t.sortedSamples.back(), zLow, zHigh, QString(),
                    QStringLiteral("Normal score"));
    if (t.lineIntercept.value && t.lineSlope.value) {
        const double a = *t.lineIntercept.value, b = *t.lineSlope.value;
        plot.polyline({{a + b * zLow, zLow}, {a + b * zHigh, zHigh}}, kCurve, 1.2);
    }
    std::vector<QPointF> points;
    for (std::size_t i = 0; i < t.sortedSamples.size(); ++i)
        points.emplace_back(t.sortedSamples[i], t.normalScores[i]);
    plot.points(points, kSamples);
}

// A control chart of `values` at positions first, first + 1, ...; the
// points at `flagged` (indices into values) in the signal colour.
struct ControlLine {
    const stats::Figure* at;
    QString name;
    QColor colour;
    Qt::PenStyle style;
};

void paintControlChart(QPainter& painter, const QRect& box, const QString& title, const std::vector<double>& values,
                       int first, const std::vector<int>& flagged, const std::vector<ControlLine>& lines)
{
    if (values.empty()) {
        ReportPlot(painter, box, title, 0, 1, 0, 1).note(QStringLiteral("Fewer than 2 samples."));
        return;
    }
    double low = *std::min_element(values.begin(), values.end());
    double high = *std::max_element(values.begin(), values.end());
    for (const ControlLine& line : lines)
        if (line.at->value) {
            low = std::min(low, *line.at->value);
            high = std::max(high, *line.at->value);
        }
    ReportPlot plot(painter, box, title, first - 0.5, first + double(values.size()) - 0.5, low, high,
                    QStringLiteral("Sample"));
    for (const ControlLine& line : lines)
        if (line.at->value)
            plot.horizontal(*line.at->value, line.name, line.colour, line.style);
    std::vector<QPointF> path, plain, signal;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QPointF p(first + double(i), values[i]);
        path.push_back(p);
        (std::find(flagged.begin(), flagged.end(), int(i)) != flagged.end() ? signal : plain).push_back(p);
    }
    plot.polyline(path, QColor(110, 110, 110), 0.8);
    plot.points(plain, kSamples);
    plot.points(signal, kSignal, 2.8);
}

void paintIndividuals(QPainter& painter, const QRect& box, const ItemCapability& item)
{
    const stats::ControlCharts& c = item.analysis.charts;
    std::vector<int> flagged;
    for (const stats::ControlSignal& s : c.ruleSignals)
        flagged.push_back(s.index);
    paintControlChart(painter, box,
                      QStringLiteral("Individuals chart (%1 out-of-control points)").arg(c.outOfControlPoints),
                      item.samples, 1, flagged,
                      {{&c.upperControl, QStringLiteral("UCL"), kControl, Qt::DashLine},
                       {&c.centre, QStringLiteral("X-bar"), kMean, Qt::SolidLine},
                       {&c.lowerControl, QStringLiteral("LCL"), kControl, Qt::DashLine}});
}

void paintMovingRanges(QPainter& painter, const QRect& box, const ItemCapability& item)
{
    const stats::ControlCharts& c = item.analysis.charts;
    paintControlChart(painter, box,
                      QStringLiteral("Moving-range chart (%1 above the UCL)").arg(c.movingRangeBeyondLimit.size()),
                      c.movingRanges, 2, c.movingRangeBeyondLimit,
                      {{&c.movingRangeUpperControl, QStringLiteral("UCL"), kControl, Qt::DashLine},
                       {&c.movingRangeCentre, QStringLiteral("MR-bar"), kMean, Qt::SolidLine}});
}

}  // namespace

void PaintItemCapabilityPage(QPainter& painter, const QRect& page, const ItemCapability& item,
                             const CapabilityReportOptions& options)
{
    const QFontMetrics metrics(painter.font(), painter.device());
    const int titleHeight = metrics.height() + 6;
    painter.setPen(Qt::black);
    QString heading = QStringLiteral("%1: %2").arg(options.title, item.itemName);
    if (item.failedInGrid)
        heading += QStringLiteral(" (fails the Cpk limit)");
    painter.drawText(QRect(page.left(), page.top(), page.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     heading);
    const ItemReportTable table = ItemReportTableOf(item, options.minimumCpk, options.settings);
    const QRect tableArea(page.left(), page.top() + titleHeight, kTableWidth, page.height() - titleHeight);
    const int tableEnd = paintTable(painter, tableArea, table);
    paintNotes(painter, QRect(tableArea.left(), tableEnd + 4, kTableWidth, page.bottom() - tableEnd - 4), table.notes);

    const QRect right(page.left() + kTableWidth + 10, page.top() + titleHeight, page.width() - kTableWidth - 10,
                      page.height() - titleHeight);
    const ItemByStation* stations = BreakdownOfColumn(options.stations, item.column);
    const std::optional<ItemTrendChart> trend =
        options.trend ? ItemTrendChartOf(*options.trend, item.itemName) : std::nullopt;
    // The figures per station and the trend take a band below the charts.
    const int band = stations || trend ? right.height() / 3 : 0;
    const QRect charts(right.left(), right.top(), right.width(), right.height() - band);
    const QRect below(right.left(), charts.bottom() + 1, right.width(), band);
    const int w = charts.width() / 2, h = charts.height() / 2;
    paintHistogram(painter, QRect(charts.left(), charts.top(), w, h), item);
    paintProbabilityPlot(painter, QRect(charts.left() + w, charts.top(), w, h), item);
    paintIndividuals(painter, QRect(charts.left(), charts.top() + h, w, h), item);
    paintMovingRanges(painter, QRect(charts.left() + w, charts.top() + h, w, h), item);
    if (stations && trend) {
        PaintItemStations(painter, QRect(below.left(), below.top(), w, below.height()), *stations);
        PaintItemTrend(painter, QRect(below.left() + w, below.top(), w, below.height()), *trend);
    } else if (stations) {
        PaintItemStations(painter, below, *stations);
    } else if (trend) {
        PaintItemTrend(painter, below, *trend);
    }
}

}  // namespace korvix
