#include "cpk/chartview/TrendChartPanel.h"

#include "cpk/chartview/ChartParts.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

namespace korvix {

using namespace chartparts;

TrendChartPanel::TrendChartPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trendChart"));
    m_chart = newChart(QString());
    auto* view = new QChartView(m_chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    setVisible(false);
}

void TrendChartPanel::setTrend(const std::optional<ItemTrendChart>& trend)
{
    resetChart(m_chart);
    m_chart->setTitle(QString());
    setVisible(trend.has_value());
    if (!trend)
        return;
    const int periods = int(trend->periods.size());
    m_chart->setTitle(ItemTrendChartTitle(*trend));
    QValueAxis* x = axis(m_chart, Qt::AlignBottom, ItemTrendAxisTitle(*trend));
    QValueAxis* y = axis(m_chart, Qt::AlignLeft, QStringLiteral("Cpk"));
    sampleNumberAxis(x, 1, std::max(periods, 1));
    double low = trend->limit, high = trend->limit;
    for (const QPointF& p : trend->cpk) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    valueRange(y, low, high);
    attach(m_chart, levelLine(QStringLiteral("Cpk Limit"), trend->limit, 1, std::max(periods, 1), kLimit, Qt::DashLine),
           x, y);
    QLineSeries* path = line(QStringLiteral("Cpk"), kSamples, Qt::SolidLine);
    QScatterSeries* marks = points(QStringLiteral("Cpk of a period"), kSamples, 7);
    for (const QPointF& p : trend->cpk) {
        path->append(p);
        marks->append(p);
    }
    attach(m_chart, path, x, y);
    attach(m_chart, marks, x, y);
}

}  // namespace korvix
