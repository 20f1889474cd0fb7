#pragma once

#include "cpk/charts/CapabilityChartData.h"

#include <QWidget>

class QChart;
class QChartView;
class QGridLayout;
class QLabel;

namespace korvix {

// The two charts of one item side by side, drawn from its chart data: the
// histogram with LSL, USL, the mean and the normal curve, and the run chart
// with the mean, the limits and mean ± 3 Sigma; the legend box with the
// statistics and the notes below. The same panel is shown in the chart
// window and rendered into images and report pages.
class CapabilityChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit CapabilityChartPanel(QWidget* parent = nullptr);

    void setData(const CapabilityChartData& data);
    // No charts, only `problem` in the notes line (an item without samples).
    void showProblem(const QString& problem);

    const CapabilityChartData& data() const { return m_data; }
    QChart* histogramChart() const { return m_histogram; }
    QChart* runChart() const { return m_run; }

private:
    void fillHistogram();
    void fillRunChart();
    void fillLegend();

    CapabilityChartData m_data;
    QChart* m_histogram = nullptr;
    QChart* m_run = nullptr;
    QChartView* m_histogramView = nullptr;
    QChartView* m_runView = nullptr;
    QGridLayout* m_legend = nullptr;
    QLabel* m_notes = nullptr;
};

}  // namespace korvix
