#include "cpk/grid/GridPages.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace korvix {
namespace {

constexpr double kLayoutDpi = 96;
constexpr int kPaddingAt96Dpi = 3;
const QColor kHeaderBack(230, 230, 230);
const QColor kLine(160, 160, 160);

QColor colourOf(const std::optional<Rgb>& rgb, const QColor& otherwise)
{
    return rgb ? QColor(rgb->red, rgb->green, rgb->blue) : otherwise;
}

// Consecutive ranges [first, last] of the sizes that fit into `space`, the
// `fixed` leading ones taken out of every range (they repeat on each page).
std::vector<std::pair<int, int>> pages(const std::vector<int>& sizes, int fixed, int space)
{
    std::vector<std::pair<int, int>> ranges;
    int fixedSize = 0;
    for (int i = 0; i < fixed && i < int(sizes.size()); ++i)
        fixedSize += sizes[std::size_t(i)];
    const int room = std::max(space - fixedSize, 1);
    int first = fixed, used = 0;
    for (int i = fixed; i < int(sizes.size()); ++i) {
        if (used > 0 && used + sizes[std::size_t(i)] > room) {
            ranges.emplace_back(first, i - 1);
            first = i;
            used = 0;
        }
        used += sizes[std::size_t(i)];
    }
    if (first < int(sizes.size()) || ranges.empty())
        ranges.emplace_back(first, int(sizes.size()) - 1);
    return ranges;
}

// The fixed indices, then first .. last.
std::vector<int> shown(int fixed, int first, int last)
{
    std::vector<int> indices;
    for (int i = 0; i < fixed; ++i)
        indices.push_back(i);
    for (int i = std::max(first, fixed); i <= last; ++i)
        indices.push_back(i);
    return indices;
}

}  // namespace

QFont PrintFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(7);
    return font;
}

GridPageMetrics BeginGridPages(QPainter& painter, QPagedPaintDevice& device)
{
    const QFont font = PrintFont();
    painter.setFont(font);
    const QFontMetrics metrics(font, &device);
    GridPageMetrics m;
    m.padding = int(std::lround(kPaddingAt96Dpi * device.logicalDpiX() / kLayoutDpi));
    m.page = QRect(0, 0, device.width(), device.height());
    m.rowHeight = metrics.height() + 2 * m.padding;
    m.titleHeight = m.rowHeight + m.padding;
    return m;
}

void PaintPageTitle(QPainter& painter, const GridPageMetrics& metrics, const QString& title)
{
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, metrics.page.width(), metrics.rowHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
}

void PaintGridPages(QPainter& painter, QPagedPaintDevice& device, const GridPageMetrics& m, const GridModel& grid,
                    const QString& title, const std::function<void()>& beforePage)
{
    const QFontMetrics metrics(painter.font(), &device);
    std::vector<int> widths(std::size_t(grid.cols()), 0);
    for (int c = 0; c < grid.cols(); ++c)
        for (int r = 0; r < grid.rows(); ++r)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)],
                                              metrics.horizontalAdvance(grid.textAt(r, c)) + 2 * m.padding);
    const std::vector<int> heights(std::size_t(grid.rows()), m.rowHeight);
    const int fixedRows = std::min(grid.fixedRows(), grid.rows());
    const int fixedCols = std::min(grid.fixedCols(), grid.cols());
    const auto columnPages = pages(widths, fixedCols, m.page.width());
    const auto rowPages = pages(heights, fixedRows, m.page.height() - m.titleHeight);

    const auto drawCell = [&](int r, int c, const QRect& box) {
        const GridModel::Cell& cell = grid.cell(r, c);
        const bool fixed = r < fixedRows || c < fixedCols;
        painter.fillRect(box, colourOf(cell.backColor, fixed ? kHeaderBack : QColor(Qt::white)));
        painter.setPen(kLine);
        painter.drawRect(box);
        painter.setPen(colourOf(cell.foreColor, QColor(Qt::black)));
        const bool left = fixed && c == 0;
        painter.drawText(box.adjusted(m.padding, 0, -m.padding, 0),
                         int(left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cell.text());
    };

    bool firstPage = true;
    for (const auto& [firstCol, lastCol] : columnPages) {
        for (const auto& [firstRow, lastRow] : rowPages) {
            if (!firstPage && !device.newPage())
                throw std::runtime_error("the device refused a new page");
            firstPage = false;
            if (beforePage)
                beforePage();
            PaintPageTitle(painter, m, title);
            const std::vector<int> cols = shown(fixedCols, firstCol, lastCol);
            int y = m.titleHeight;
            for (const int r : shown(fixedRows, firstRow, lastRow)) {
                int x = 0;
                for (const int c : cols) {
                    drawCell(r, c, QRect(x, y, widths[std::size_t(c)], m.rowHeight));
                    x += widths[std::size_t(c)];
                }
                y += m.rowHeight;
            }
        }
    }
}

void PrintGrid(QPagedPaintDevice& device, const GridModel& grid, const QString& title)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("the printer could not be started");
    const GridPageMetrics metrics = BeginGridPages(painter, device);
    PaintGridPages(painter, device, metrics, grid, title);
    if (!painter.end())
        throw std::runtime_error("the pages could not be finished");
}

}  // namespace korvix
