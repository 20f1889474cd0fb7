#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace korvix::test {

// A worksheet read back from an .xlsx file with `unzip` and an XML reader of
// our own, independent of the library that wrote it: the first sheet's
// cells, merges, column widths and row heights, with each cell's format.
struct XlsxCellFormat {
    QString numberFormat;  // "General" for the built-in general format
    double fontSize = 0;
    QString fontColor;     // ARGB as stored, e.g. "FF0000FF"
    QString horizontal, vertical;
    bool wrap = false;
    QString left, right, top, bottom;  // border styles, "" for none
};

struct XlsxCell {
    QString value;
    bool number = false;
    bool blank = true;
    XlsxCellFormat format;
};

// How the sheet prints, with the defaults of the file format where the
// file says nothing.
struct XlsxPageSetup {
    QString orientation = QStringLiteral("default");
    int paperSize = 1;        // 1 letter, 9 A4
    bool fitToPage = false;   // scaled to fitToWidth x fitToHeight pages
    int fitToWidth = 1, fitToHeight = 1;  // 0: as many as it takes
    QString printTitles;      // the rows repeated on every page, e.g. "Sheet1!$3:$4"
};

struct XlsxSheet {
    std::map<QString, XlsxCell> cells;  // by reference, "A1"
    QStringList merges;                 // "A1:J1", in file order
    std::map<int, double> columnWidths; // column (from 1) -> stored width
    std::map<int, double> rowHeights;   // row (from 1) -> points, rows given a height only
    XlsxPageSetup page;

    bool has(const QString& ref) const { return cells.count(ref) != 0; }
    const XlsxCell& at(const QString& ref) const;
};

// Throws std::runtime_error when the file cannot be read as a workbook.
XlsxSheet readXlsx(const QString& file);

// "A".."Z", "AA", ... for a column counted from 1; "C5" for (5, 3).
QString columnName(int col);
QString cellRef(int row, int col);

}  // namespace korvix::test
