#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QFontMetrics;
class QPainter;

namespace korvix {

// A table of report pages: boxed cells one line of text high, the captions
// in the header look.
struct ReportTable {
    QStringList captions;
    std::vector<QStringList> rows;  // one text per caption
    int padding = 3;                // inside each cell, left and right
    // The columns whose texts stand left (the captions always do); the
    // others stand right.
    std::function<bool(int column)> leftAligned;
    // A cell drawn in the grid's fail colours, by its place and its text.
    std::function<bool(int row, int column, const QString& text)> failColours;
};

// Each column as wide as its caption and its widest text.
std::vector<int> ReportColumnWidths(const QFontMetrics& metrics, const ReportTable& table);

// Row `row` of the table (-1: the captions) with its top left at (left, y).
void PaintReportTableRow(QPainter& painter, const ReportTable& table, const std::vector<int>& widths, int left, int y,
                         int rowHeight, int row);

// The table from its first page on, as many rows a page as fit below the
// page's heading line (`heading`, followed by "(page 2 of 3)" when it takes
// more than one page) and the captions, which every page repeats; `newPage`
// is called before every page after the first. Without rows, `emptyText`
// stands below the captions.
void PaintPagedReportTable(QPainter& painter, const QRect& page, const QString& heading, const ReportTable& table,
                           const QString& emptyText, const std::function<void()>& newPage);

}  // namespace korvix
