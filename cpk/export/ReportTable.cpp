#include "cpk/export/ReportTable.h"

#include "cpk/workspace/CpkWorkspace.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace korvix {
namespace {

const QColor kHeaderBack(230, 230, 230);
const QColor kLine(160, 160, 160);

QColor colourOf(Rgb c)
{
    return QColor(c.red, c.green, c.blue);
}

}  // namespace

std::vector<int> ReportColumnWidths(const QFontMetrics& metrics, const ReportTable& table)
{
    std::vector<int> widths;
    for (int c = 0; c < table.captions.size(); ++c) {
        int width = metrics.horizontalAdvance(table.captions[c]);
        for (const QStringList& row : table.rows)
            width = std::max(width, metrics.horizontalAdvance(row.value(c)));
        widths.push_back(width + 2 * table.padding);
    }
    return widths;
}

void PaintReportTableRow(QPainter& painter, const ReportTable& table, const std::vector<int>& widths, int left, int y,
                         int rowHeight, int row)
{
    const bool header = row < 0;
    const QStringList& texts = header ? table.captions : table.rows[std::size_t(row)];
    int x = left;
    for (int c = 0; c < table.captions.size(); ++c) {
        const QRect box(x, y, widths[std::size_t(c)], rowHeight);
        const bool failColours = !header && table.failColours && table.failColours(row, c, texts.value(c));
        painter.fillRect(box, header ? kHeaderBack
                                     : failColours ? colourOf(CpkWorkspace::kFailedBack) : QColor(Qt::white));
        painter.setPen(kLine);
        painter.drawRect(box);
        painter.setPen(failColours ? colourOf(CpkWorkspace::kFailedFore) : QColor(Qt::black));
        const bool leftAligned = header || (table.leftAligned && table.leftAligned(c));
        painter.drawText(box.adjusted(table.padding, 0, -table.padding, 0),
                         int(leftAligned ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, texts.value(c));
        x += widths[std::size_t(c)];
    }
}

void PaintPagedReportTable(QPainter& painter, const QRect& page, const QString& heading, const ReportTable& table,
                           const QString& emptyText, const std::function<void()>& newPage)
{
    const QFontMetrics metrics(painter.font(), painter.device());
    const int rowHeight = metrics.height() + 2 * table.padding;
    const std::vector<int> widths = ReportColumnWidths(metrics, table);
    const std::size_t rows = table.rows.size();
    // The heading, a gap, the captions and the rows.
    const int perPage = std::max(1, (page.height() - 2 * rowHeight - table.padding) / rowHeight - 1);
    const int pages = std::max(1, int((rows + std::size_t(perPage) - 1) / std::size_t(perPage)));
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            newPage();
        painter.setPen(Qt::black);
        const QString pageHeading =
            pages > 1 ? QStringLiteral("%1 (page %2 of %3)").arg(heading).arg(p + 1).arg(pages) : heading;
        painter.drawText(QRect(page.left(), page.top(), page.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         pageHeading);
        int y = page.top() + rowHeight + table.padding;
        PaintReportTableRow(painter, table, widths, page.left(), y, rowHeight, -1);
        y += rowHeight;
        const std::size_t first = std::size_t(p) * std::size_t(perPage);
        for (std::size_t r = first; r < std::min(rows, first + std::size_t(perPage)); ++r) {
            PaintReportTableRow(painter, table, widths, page.left(), y, rowHeight, int(r));
            y += rowHeight;
        }
        if (rows == 0)
            painter.drawText(QRect(page.left(), y, page.width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             emptyText);
    }
}

}  // namespace korvix
