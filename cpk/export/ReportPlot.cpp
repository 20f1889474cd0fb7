#include "cpk/export/ReportPlot.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvix {
namespace {

constexpr int kLeftRoom = 46, kBottomRoom = 30, kTopRoom = 18, kRightRoom = 42;

// [low, high] opened to a range of at least a little, for equal ends.
void openUp(double& low, double& high)
{
    if (!(high > low)) {
        const double room = std::max(std::fabs(low), 1.0) * 0.1;
        low -= room;
        high += room;
    }
}

QString tickText(double v, double step)
{
    if (std::fabs(v) < step * 1e-9)
        v = 0;
    return QString::number(v, 'g', 6);
}

}  // namespace

double RoundTickStep(double low, double high, int ticks)
{
    const double raw = (high - low) / std::max(ticks, 1);
    if (!(raw > 0) || !std::isfinite(raw))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

ReportPlot::ReportPlot(QPainter& painter, const QRect& box, const QString& title, double xLow, double xHigh,
                       double yLow, double yHigh, const QString& xTitle, const QString& yTitle, bool wholeXTicks)
    : m_painter(painter)
{
    openUp(xLow, xHigh);
    openUp(yLow, yHigh);
    m_xStep = RoundTickStep(xLow, xHigh);
    if (wholeXTicks)
        m_xStep = std::max(m_xStep, 1.0);
    m_yStep = RoundTickStep(yLow, yHigh);
    m_x0 = std::floor(xLow / m_xStep) * m_xStep;
    m_x1 = std::ceil(xHigh / m_xStep) * m_xStep;
    m_y0 = std::floor(yLow / m_yStep) * m_yStep;
    m_y1 = std::ceil(yHigh / m_yStep) * m_yStep;
    m_plot = box.adjusted(kLeftRoom, kTopRoom, -kRightRoom, -kBottomRoom);
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRect(box.left(), box.top(), box.width(), kTopRoom), Qt::AlignCenter, title);
    drawAxes(xTitle, yTitle);
}

QPointF ReportPlot::at(double x, double y) const
{
    return {m_plot.left() + (x - m_x0) / (m_x1 - m_x0) * m_plot.width(),
            m_plot.bottom() - (y - m_y0) / (m_y1 - m_y0) * m_plot.height()};
}

void ReportPlot::drawAxes(const QString& xTitle, const QString& yTitle)
{
    const QFontMetrics metrics(m_painter.font(), m_painter.device());
    m_painter.setPen(QPen(QColor(225, 225, 225), 0.6));
    const int xTicks = int(std::lround((m_x1 - m_x0) / m_xStep));
    const int yTicks = int(std::lround((m_y1 - m_y0) / m_yStep));
    for (int i = 0; i <= xTicks; ++i) {
        const double x = m_x0 + i * m_xStep;
        m_painter.drawLine(at(x, m_y0), at(x, m_y1));
    }
    for (int i = 0; i <= yTicks; ++i) {
        const double y = m_y0 + i * m_yStep;
        m_painter.drawLine(at(m_x0, y), at(m_x1, y));
    }
    m_painter.setPen(QPen(Qt::black, 0.8));
    m_painter.drawRect(m_plot);
    for (int i = 0; i <= xTicks; ++i) {
        const double x = m_x0 + i * m_xStep;
        const QPointF p = at(x, m_y0);
        m_painter.drawText(QRectF(p.x() - 40, p.y() + 2, 80, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                           tickText(x, m_xStep));
    }
    for (int i = 0; i <= yTicks; ++i) {
        const double y = m_y0 + i * m_yStep;
        const QPointF p = at(m_x0, y);
        m_painter.drawText(QRectF(p.x() - kLeftRoom, p.y() - metrics.height() / 2.0, kLeftRoom - 3, metrics.height()),
                           Qt::AlignRight | Qt::AlignVCenter, tickText(y, m_yStep));
    }
    if (!xTitle.isEmpty())
        m_painter.drawText(QRect(m_plot.left(), m_plot.bottom() + metrics.height() + 2, m_plot.width(), metrics.height()),
                           Qt::AlignCenter, xTitle);
    if (!yTitle.isEmpty()) {
        m_painter.save();
        m_painter.translate(m_plot.left() - kLeftRoom + 2, m_plot.center().y());
        m_painter.rotate(-90);
        m_painter.drawText(QRect(-m_plot.height() / 2, -2, m_plot.height(), metrics.height()), Qt::AlignCenter, yTitle);
        m_painter.restore();
    }
}

void ReportPlot::polyline(const std::vector<QPointF>& points, const QColor& colour, qreal width, Qt::PenStyle style)
{
    std::vector<QPointF> mapped;
    for (const QPointF& p : points)
        mapped.push_back(at(p.x(), p.y()));
    m_painter.save();
    m_painter.setClipRect(m_plot);
    m_painter.setPen(QPen(colour, width, style));
    m_painter.drawPolyline(mapped.data(), int(mapped.size()));
    m_painter.restore();
}

void ReportPlot::points(const std::vector<QPointF>& points, const QColor& colour, qreal radius)
{
    m_painter.save();
    m_painter.setClipRect(m_plot.adjusted(-3, -3, 3, 3));
    m_painter.setPen(QPen(Qt::black, 0.5));
    m_painter.setBrush(colour);
    for (const QPointF& p : points)
        m_painter.drawEllipse(at(p.x(), p.y()), radius, radius);
    m_painter.restore();
}

void ReportPlot::horizontal(double y, const QString& name, const QColor& colour, Qt::PenStyle style)
{
    polyline({{m_x0, y}, {m_x1, y}}, colour, 1, style);
    if (y < m_y0 || y > m_y1)
        return;
    m_painter.setPen(colour);
    const QPointF p = at(m_x1, y);
    m_painter.drawText(QRectF(p.x() + 3, p.y() - 7, kRightRoom - 3, 14), Qt::AlignLeft | Qt::AlignVCenter, name);
}

void ReportPlot::vertical(double x, const QString& name, const QColor& colour, Qt::PenStyle style)
{
    polyline({{x, m_y0}, {x, m_y1}}, colour, 1, style);
    if (x < m_x0 || x > m_x1)
        return;
    m_painter.setPen(colour);
    const QPointF p = at(x, m_y1);
    m_painter.drawText(QRectF(p.x() - 30, p.y() - 12, 60, 12), Qt::AlignHCenter | Qt::AlignBottom, name);
}

void ReportPlot::bar(double x0, double x1, double height, const QColor& fill)
{
    m_painter.save();
    m_painter.setClipRect(m_plot);
    m_painter.setPen(QPen(fill.darker(150), 0.6));
    m_painter.setBrush(fill);
    m_painter.drawRect(QRectF(at(x0, height), at(x1, m_y0)));
    m_painter.restore();
}

void ReportPlot::legend(const QString& text, const QColor& colour, Qt::PenStyle style)
{
    const QFontMetrics metrics(m_painter.font(), m_painter.device());
    const int y = m_plot.top() + 4 + m_legendLines++ * metrics.height();
    m_painter.setPen(QPen(colour, 1.5, style));
    m_painter.drawLine(m_plot.left() + 6, y + metrics.height() / 2, m_plot.left() + 22, y + metrics.height() / 2);
    m_painter.setPen(Qt::black);
    m_painter.drawText(QRect(m_plot.left() + 26, y, m_plot.width() - 30, metrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ReportPlot::note(const QString& text)
{
    m_painter.setPen(Qt::darkGray);
    m_painter.drawText(m_plot, Qt::AlignCenter | Qt::TextWordWrap, text);
}

}  // namespace korvix
