#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

namespace korvix {

// A plot drawn with the painter alone (no chart library, no widgets), for
// report pages: a framed area with a title, value axes with ticks on round
// numbers and labels, lines and points in data coordinates.
class ReportPlot {
public:
    // The data range is widened to round ticks; an empty range is opened up.
    // `wholeXTicks`: ticks of x at whole numbers only (x counts something).
    ReportPlot(QPainter& painter, const QRect& box, const QString& title, double xLow, double xHigh, double yLow,
               double yHigh, const QString& xTitle = QString(), const QString& yTitle = QString(),
               bool wholeXTicks = false);

    QPointF at(double x, double y) const;
    void polyline(const std::vector<QPointF>& points, const QColor& colour, qreal width = 1.2,
                  Qt::PenStyle style = Qt::SolidLine);
    void points(const std::vector<QPointF>& points, const QColor& colour, qreal radius = 2.2);
    // A horizontal (or vertical) line across the plot, named at its end.
    void horizontal(double y, const QString& name, const QColor& colour, Qt::PenStyle style = Qt::DashLine);
    void vertical(double x, const QString& name, const QColor& colour, Qt::PenStyle style = Qt::DashLine);
    // Filled bars [x0, x1] x [0, height].
    void bar(double x0, double x1, double height, const QColor& fill);
    // A legend entry in the plot's top left, one per call.
    void legend(const QString& text, const QColor& colour, Qt::PenStyle style = Qt::SolidLine);
    // A line of text below the title when there is nothing to plot.
    void note(const QString& text);

private:
    void drawAxes(const QString& xTitle, const QString& yTitle);

    QPainter& m_painter;
    QRect m_plot;
    double m_x0, m_x1, m_y0, m_y1;
    double m_xStep, m_yStep;
    int m_legendLines = 0;
};

// Round tick spacing (1, 2 or 5 times a power of ten) for about `ticks`
// ticks over [low, high].
double RoundTickStep(double low, double high, int ticks = 6);

}  // namespace korvix
