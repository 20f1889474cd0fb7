#include "cpk/export/CapabilityReportPrint.h"

#include "cpk/export/PdfReportFile.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace korvix {
namespace {

// Draws with `paint` onto `device` in the report's layout: pixels at the
// report's resolution scaled to the device's, the report's font in pixels
// of that layout (so that the scaling sizes it once, as it does the lines).
void printScaled(QPagedPaintDevice& device, const std::function<void(QPainter&, const QRect& page)>& paint)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("the printer could not be started");
    const double scaleX = device.logicalDpiX() / double(kReportDotsPerInch);
    const double scaleY = device.logicalDpiY() / double(kReportDotsPerInch);
    painter.scale(scaleX, scaleY);
    QFont font = ReportFont();
    font.setPixelSize(int(std::lround(font.pointSizeF() * kReportDotsPerInch / 72)));
    painter.setFont(font);
    paint(painter, QRect(0, 0, int(device.width() / scaleX), int(device.height() / scaleY)));
    if (!painter.end())
        throw std::runtime_error("the pages could not be finished");
}

}  // namespace

void PrintItemCapabilityPage(QPagedPaintDevice& device, const ItemCapability& item,
                             const CapabilityReportOptions& options)
{
    printScaled(device, [&](QPainter& painter, const QRect& page) {
        PaintItemCapabilityPage(painter, page, item, options);
    });
}

void PrintScreeningPages(QPagedPaintDevice& device, const std::vector<ScreeningRow>& rows, const QString& title,
                         const std::vector<ItemByStation>& stations)
{
    printScaled(device, [&](QPainter& painter, const QRect& page) {
        PaintScreeningPages(painter, page, title, rows, [&] {
            if (!device.newPage())
                throw std::runtime_error("the printer refused a new page");
        }, stations);
    });
}

}  // namespace korvix
