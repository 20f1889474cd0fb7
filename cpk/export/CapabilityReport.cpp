/*
 * Draws the capability report in one pass of a single painter: the screening pages first, then a
 * page for each item picked from the same screening rows, which keeps both parts in one order.
 */
#include "cpk/export/CapabilityReport.h"

#include "cpk/export/PdfReportFile.h"

#include <QPainter>
#include <QPdfWriter>

namespace korvix {

bool ExportCapabilityReport(const std::vector<ItemCapability>& items, const CapabilityReportOptions& options,
                            const QString& fileName, QString* error)
{
    return WritePdfFile(fileName, error, [&](QIODevice* device) {
        QPdfWriter writer(device);
        SetUpReportWriter(writer, options.title);
        QPainter painter;
        BeginReportPainter(painter, writer);
        // The painter starts at the paint rectangle's corner.
        const QRect page(QPoint(0, 0), writer.pageLayout().paintRectPixels(kReportDotsPerInch).size());
        const auto newPage = [&] { NewReportPage(writer); };
        const std::vector<ScreeningRow> rows = ScreeningRows(items);
        PaintScreeningPages(painter, page, options.title, rows, newPage, options.stations);
        for (const ScreeningRow& row : rows) {
            if (!options.allItems && !row.failed)
                continue;
            // Comes before every item page, the first one included, because the screening pages
            // have already drawn on the current page.
            newPage();
            PaintItemCapabilityPage(painter, page, *row.item, options);
        }
        if (!painter.end())
            throw std::runtime_error("Cannot finish the PDF report");
    });
}

}  // namespace korvix
