#pragma once

#include <QString>

namespace korvix::testplan {

// How tall a spreadsheet grows a row for wrapped text. The sheet is written
// without the spreadsheet application, which would fit such rows itself
// when the text is typed; its default font (Calibri) is measured here from
// its glyph widths, so a row gets the height the application would give it.

// The lines `text` wraps into in a column `columnWidth` characters wide (the
// spreadsheet's width unit) at `fontPoints`: broken at blanks, a word wider
// than the column broken where it reaches the edge. 1 for empty text.
int wrappedLineCount(const QString& text, double columnWidth, double fontPoints);

// The height in points of a row of `lines` lines at `fontPoints`.
double linesHeight(int lines, double fontPoints);

}  // namespace korvix::testplan
