#include "testplan/WrappedTextHeight.h"

#include <QStringList>

#include <cmath>

namespace korvix::testplan {
namespace {

// Calibri's advance widths in units of 1/2048 em, by glyph group.
constexpr double kUnitsPerEm = 2048;
constexpr double kPixelsPerPoint = 96.0 / 72.0;
// The width unit of a column: the widest digit of 11-point Calibri, 7 pixels.
constexpr double kPixelsPerWidthUnit = 7;
// Points per line of text: the row height the spreadsheet gives one line.
constexpr double kLineHeightPerFontPoint = 4.0 / 3.0;

double glyphUnits(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u' ')
        return 463;
    if (u >= u'0' && u <= u'9')
        return 1038;
    switch (u) {
    case u'i': case u'j': case u'l': return 470;
    case u'f': case u'r': case u't': return 700;
    case u'm': return 1636;
    case u'w': return 1470;
    case u'I': return 517;
    case u'J': return 652;
    case u'M': return 1751;
    case u'W': return 1822;
    case u'.': case u',': case u':': case u';': case u'\'': case u'!': case u'|': return 520;
    case u'(': case u')': case u'[': case u']': return 621;
    default: break;
    }
    if (u >= u'a' && u <= u'z')
        return 1000;
    if (u >= u'A' && u <= u'Z')
        return 1200;
    return u < 0x80 ? 900 : 1100;
}

double textPixels(const QString& text, double fontPoints)
{
    double units = 0;
    for (const QChar c : text)
        units += glyphUnits(c);
    return units / kUnitsPerEm * fontPoints * kPixelsPerPoint;
}

}  // namespace

int wrappedLineCount(const QString& text, double columnWidth, double fontPoints)
{
    const double room = columnWidth * kPixelsPerWidthUnit;
    const double blank = textPixels(QStringLiteral(" "), fontPoints);
    int lines = 1;
    double used = 0;  // on the current line
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const double width = textPixels(word, fontPoints);
        if (used > 0 && used + blank + width <= room) {
            used += blank + width;
            continue;
        }
        if (used > 0) {
            ++lines;
            used = 0;
        }
        if (width <= room) {
            used = width;
            continue;
        }
        // Wider than the column: broken where it reaches the edge.
        for (const QChar c : word) {
            const double w = textPixels(QString(c), fontPoints);
            if (used > 0 && used + w > room) {
                ++lines;
                used = 0;
            }
            used += w;
        }
    }
    return lines;
}

double linesHeight(int lines, double fontPoints)
{
    return lines * std::round(fontPoints * kLineHeightPerFontPoint * 4) / 4;
}

}  // namespace korvix::testplan
