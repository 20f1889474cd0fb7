#include "cpk/chartview/ChartImage.h"

#include "app/AtomicFile.h"
#include "cpk/chartview/CapabilityChartPanel.h"
#include "cpk/charts/ReportChartPages.h"

#include <QApplication>
#include <QBuffer>
#include <QLayout>
#include <QPainter>
#include <QSvgGenerator>

namespace korvix {
namespace {

// A panel laid out at `size` without being shown.
class OffscreenPanel {
public:
    OffscreenPanel(const CapabilityChartData& data, QSize size)
    {
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
        m_panel.setData(data);
        m_panel.resize(size);
        m_panel.layout()->activate();
    }
    void paint(QPainter& painter, QPoint at)
    {
        m_panel.render(&painter, at, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }

private:
    CapabilityChartPanel m_panel;
};

}  // namespace

QImage RenderChartImage(const CapabilityChartData& data, QSize size, qreal pixelRatio)
{
    QImage image(size * pixelRatio, QImage::Format_RGB32);  // opaque: no alpha mask in a PDF
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    OffscreenPanel(data, size).paint(painter, QPoint(0, 0));
    painter.end();
    return image;
}

QByteArray ChartPngBytes(const CapabilityChartData& data, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!RenderChartImage(data, size).save(&buffer, "PNG"))
        throw std::runtime_error("The chart could not be encoded as PNG");
    return bytes;
}

QByteArray ChartSvgBytes(const CapabilityChartData& data, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Capability chart: %1").arg(data.itemName));
    QPainter painter;
    if (!painter.begin(&svg))
        throw std::runtime_error("The chart could not be drawn as SVG");
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    OffscreenPanel(data, size).paint(painter, QPoint(0, 0));
    painter.end();
    return bytes;
}

void PaintChartPanel(QPainter& painter, const QRect& target, const CapabilityChartData& data)
{
    // Drawn as a fine raster: the charts' legends, laid out with the
    // screen's font metrics, lose entries when drawn straight onto a PDF.
    constexpr qreal kPagePixelRatio = 2;
    // Lossless: flat colours and thin lines compress better and stay sharp.
    const bool lossless = painter.testRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(target, RenderChartImage(data, target.size(), kPagePixelRatio));
    painter.setRenderHint(QPainter::LosslessImageRendering, lossless);
}

void InstallChartPages()
{
    setChartPagePainter([](QPainter& painter, const QRect& area, const CapabilityChartData& data) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw std::runtime_error("the chart pages need the application's widgets");
        PaintChartPanel(painter, area, data);
    });
}

bool SaveChartImage(const CapabilityChartData& data, const QString& fileName, QString* error)
{
    QByteArray bytes;
    try {
        bytes = fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ? ChartSvgBytes(data)
                                                                               : ChartPngBytes(data);
    } catch (const std::exception& e) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(fileName, QString::fromUtf8(e.what()));
        return false;
    }
    return AtomicFile::write(fileName, bytes, error);
}

}  // namespace korvix
