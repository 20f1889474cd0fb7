/*
 * Draws the PDF report of the result grid through one writer and painter: optional screening
 * pages, the grid pages, then a chart page per item if a chart painter is installed. ExportPdf
 * copies the grid and hands the drawing to WritePdfFile, while InstallPdfReport registers this
 * export and the capability report as the writers that saves look up. PdfDocumentProblem
 * separately checks finished PDF bytes by following their cross-reference table.
 */
#include "cpk/export/CpkPdfReport.h"

#include "app/EventPump.h"
#include "cpk/charts/ReportChartPages.h"
#include "cpk/export/CapabilityReport.h"
#include "cpk/export/PdfReportWriter.h"
#include "cpk/export/PdfReportFile.h"
#include "cpk/grid/GridPages.h"

#include <QPainter>
#include <QPdfWriter>

#include <vector>

namespace korvix {
namespace {

void writeReport(const GridModel& grid, const QString& title, QIODevice* device,
                 const std::vector<CapabilityChartData>& itemCharts, const std::vector<ScreeningRow>& screening,
                 const std::vector<ItemByStation>& stations)
{
    QPdfWriter writer(device);
    SetUpReportWriter(writer, title);
    QPainter painter;
    const QFont font = BeginReportPainter(painter, writer);
    const GridPageMetrics metrics = BeginGridPages(painter, writer);
    if (!screening.empty()) {
        PaintScreeningPages(painter, metrics.page, title, screening, [&] { NewReportPage(writer); }, stations);
        // The grid pages start from the report font again, whatever the screening pages left set,
        // and on a page of their own.
        painter.setFont(font);
        NewReportPage(writer);
    }
    PaintGridPages(painter, writer, metrics, grid, title, pumpEvents);
    if (const ChartPagePainter& drawCharts = chartPagePainter()) {
        for (const CapabilityChartData& item : itemCharts) {
            NewReportPage(writer);
            PaintPageTitle(painter, metrics, QStringLiteral("%1: %2").arg(title, item.itemName));
            // The chart painter is installed from elsewhere, so its changes to the painter are
            // undone before the next page's title is drawn.
            painter.save();
            drawCharts(painter,
                       QRect(0, metrics.titleHeight, metrics.page.width(), metrics.page.height() - metrics.titleHeight),
                       item);
            painter.restore();
        }
    }
    if (!painter.end())
        throw std::runtime_error("Cannot finish the PDF report");
}

}  // namespace

QString PdfDocumentProblem(const QByteArray& pdf)
{
    const QString damaged = QStringLiteral("the PDF report came out incomplete");
    if (!pdf.trimmed().endsWith("%%EOF"))
        return damaged;
    const qsizetype start = pdf.lastIndexOf("startxref");
    if (start < 0)
        return damaged;
    bool ok = false;
    // Skips the 9 characters of "startxref" and cuts at the first '%', so "startxref 1234 %%EOF"
    // gives 1234. The offset has to lie before startxref itself and point at "xref".
    const qsizetype table = pdf.mid(start + 9).split('%').front().trimmed().toLongLong(&ok);
    if (!ok || table < 0 || table >= start || !pdf.mid(table, 4).startsWith("xref"))
        return damaged;
    const QList<QByteArray> lines = pdf.mid(table, start - table).split('\n');
    int object = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() == 2) {  // a subsection: first object, count
            object = fields[0].toInt();
            continue;
        }
        if (fields.size() != 3)
            break;  // the trailer
        // An entry "0000000015 00000 n" reached with object at 1 requires "1 0 obj" at byte 15.
        // Other entries are not looked up but still count, as the numbering runs on through the
        // subsection.
        if (fields[2] == "n") {
            const qsizetype at = fields[0].toLongLong();
            if (!pdf.mid(at, 32).startsWith(QByteArray::number(object) + ' ' + QByteArray::number(fields[1].toInt()) + " obj"))
                return damaged;
        }
        ++object;
    }
    return QString();
}

bool ExportPdf(const GridModel& gridNow, const QString& title, const QString& fileName, QString* error,
               const std::vector<CapabilityChartData>& itemCharts, const std::vector<ScreeningRow>& screening,
               const std::vector<ItemByStation>& stations)
{
    const GridModel grid = gridNow;  // edits processed meanwhile do not reach the report
    return WritePdfFile(fileName, error,
                        [&](QIODevice* device) { writeReport(grid, title, device, itemCharts, screening, stations); });
}

void InstallPdfReport()
{
    setPdfReportWriter(ExportPdf);
    setCapabilityReportWriter(ExportCapabilityReport);
}

}  // namespace korvix
