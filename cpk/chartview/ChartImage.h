#pragma once

#include "cpk/charts/CapabilityChartData.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace korvix {

// The size, in pixels, of a saved chart image, whatever the window's size.
inline constexpr QSize kChartImageSize{1400, 560};

// The item's chart panel drawn off the screen (needs the application's
// widgets, as every Qt Charts drawing does).
// `pixelRatio` device pixels per pixel (the image is size × pixelRatio).
QImage RenderChartImage(const CapabilityChartData& data, QSize size = kChartImageSize, qreal pixelRatio = 1);
QByteArray ChartPngBytes(const CapabilityChartData& data, QSize size = kChartImageSize);
QByteArray ChartSvgBytes(const CapabilityChartData& data, QSize size = kChartImageSize);

// Draws the panel into `target` of a painter's device (a report page).
void PaintChartPanel(QPainter& painter, const QRect& target, const CapabilityChartData& data);

// Installs PaintChartPanel as the report's chart-page painter (see
// ReportChartPages.h); pages drawn without the application's widgets fail
// with a reason instead of ending the process.
void InstallChartPages();

// Writes the image as SVG when the name ends in ".svg" (any case), else as
// PNG, through the checked atomic write. False and the reason in `error`
// on failure; an existing file is then unchanged.
bool SaveChartImage(const CapabilityChartData& data, const QString& fileName, QString* error = nullptr);

}  // namespace korvix
