/*
 * Writes the result grid as an xlsx workbook with libxlsxwriter. ExportWorkbook copies the grid
 * and lets WriteXlsxWorkbook run the fill: grid sheets first, then the layout's table sheets, then
 * formulas laid over cells of the first sheet, and last the screening sheet when there are rows
 * for it. A cell's value and its format both rest on the same test of how the grid shows a number,
 * so a statistic can keep its full precision under a rounded display.
 */
#include "cpk/export/CpkWorkbook.h"

#include "app/EventPump.h"
#include "app/SpreadsheetNumber.h"
#include "app/XlsxWorkbookFile.h"
#include "cpk/charts/StationScreening.h"
#include "cpk/grid/NumberText.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <cmath>
#include <stdexcept>

namespace korvix {
namespace {

constexpr int kItemsPerSheet = 254;
constexpr int kFormattedColumns = 255;
constexpr int kSheetsOfANewWorkbook = 3;
constexpr double kRowHeight = 17;
constexpr double kColumnWidth = 5;
constexpr double kFontSize = 9;
constexpr lxw_color_t kColourIndex5 = 0x0000FF;  // blue of the standard palette

// Packs the channels as 0xRRGGBB, the form libxlsxwriter takes: red 255, green 255 and blue 0 give
// 0xFFFF00.
lxw_color_t rgbOf(Rgb c)
{
    return (lxw_color_t(c.red) << 16) | (lxw_color_t(c.green) << 8) | lxw_color_t(c.blue);
}

// The workbook owns these formats and frees them with itself, so the pointers are valid only while
// it is open.
struct Formats {
    lxw_format* plain;
    lxw_format* adjusted;
    lxw_format* threeDecimals;
    lxw_format* threeDecimalsExponent;  // the grid's form of a statistic beyond NumberText::kFixedLimit
    lxw_format* edited;  // a sample changed by hand
};

Formats addFormats(lxw_workbook* workbook)
{
    Formats f{workbook_add_format(workbook), workbook_add_format(workbook), workbook_add_format(workbook),
              workbook_add_format(workbook), workbook_add_format(workbook)};
    if (!f.plain || !f.adjusted || !f.threeDecimals || !f.threeDecimalsExponent || !f.edited)
        throw std::runtime_error("Out of memory");
    for (lxw_format* format : {f.plain, f.adjusted, f.threeDecimals, f.threeDecimalsExponent, f.edited}) {
        format_set_font_color(format, kColourIndex5);
        format_set_font_size(format, kFontSize);
    }
    format_set_pattern(f.adjusted, LXW_PATTERN_SOLID);
    format_set_bg_color(f.adjusted, rgbOf(CpkWorkspace::kAdjustedBack));
    format_set_num_format(f.threeDecimals, "0.000");
    format_set_num_format(f.threeDecimalsExponent, "0.000E+00");
    format_set_pattern(f.edited, LXW_PATTERN_SOLID);
    format_set_bg_color(f.edited, rgbOf(CpkWorkspace::kEditedBack));
    return f;
}

// A statistic shown with three decimals keeps its full value beside the
// text: the sheet stores that value and shows it as the grid does.
bool showsThreeDecimals(const GridModel::Cell& cell)
{
    // The text must still match the stored number. Where it differs, the number is ignored and
    // numberOf reads the text instead, so the sheet follows what the grid shows.
    return cell.number && cell.text() == NumberText::fixed3(*cell.number);
}

// A cell holding 1.33349 and showing "1.333" gives 1.33349. Other text is parsed, and an empty
// result makes writeCell store the text as a string.
std::optional<double> numberOf(const GridModel::Cell& cell)
{
    return showsThreeDecimals(cell) ? cell.number : spreadsheetNumber(cell.text());
}

lxw_format* formatOf(const GridModel::Cell& cell, const Formats& f)
{
    // Background wins over number form, and adjusted over edited, so a coloured cell takes a
    // format without the three decimals.
    if (cell.backColor == CpkWorkspace::kAdjustedBack)
        return f.adjusted;
    if (cell.backColor == CpkWorkspace::kEditedBack)
        return f.edited;
    if (!showsThreeDecimals(cell))
        return f.plain;
    return std::fabs(*cell.number) >= NumberText::kFixedLimit ? f.threeDecimalsExponent : f.threeDecimals;
}

void writeCell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const GridModel::Cell& cell, const Formats& f)
{
    lxw_format* format = formatOf(cell, f);
    if (cell.text().isEmpty()) {
        // The row already carries the plain format, so a plain empty cell needs no record; a
        // coloured one has to be written as a blank or its background would be lost.
        if (format != f.plain)
            checkXlsx(worksheet_write_blank(ws, row, col, format));
        return;
    }
    if (const auto number = numberOf(cell))
        checkXlsx(worksheet_write_number(ws, row, col, *number, format));
    else
        checkXlsx(worksheet_write_string(ws, row, col, cell.text().toUtf8().constData(), format));
}

void fillWorkbook(lxw_workbook* workbook, const GridModel& grid, const CpkWorkbookLayout& layout)
{
    const int R = grid.rows();
    const int K = grid.cols() - 1;
    // Grid column 0 holds the captions, so K counts the items, and the division rounds up: K = 300
    // gives (300 + 253) / 254 = 2 sheets, K = 0 gives none to fill.
    const int sheets = (K + kItemsPerSheet - 1) / kItemsPerSheet;
    const Formats formats = addFormats(workbook);
    std::vector<lxw_worksheet*> ws;
    for (int j = 1; j <= std::max(sheets, kSheetsOfANewWorkbook); ++j) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, QStringLiteral("Sheet%1").arg(j).toUtf8().constData());
        if (!sheet)
            throw std::runtime_error("Cannot add a worksheet");
        ws.push_back(sheet);
    }
    for (int j = 1; j <= sheets; ++j) {
        lxw_worksheet* sheet = ws[std::size_t(j - 1)];
        checkXlsx(worksheet_set_column(sheet, 0, LXW_COL_MAX - 1, kColumnWidth, nullptr));
        // Consecutive sheets share a grid column: the last of one sheet
        // is the first of the next.
        const int first = (j - 1) * kItemsPerSheet;
        // With K = 300 the first sheet takes grid columns 0 to 254, and the second, with first =
        // 254 and width = 46, takes 254 to 300.
        const int width = j == sheets ? K - first : kItemsPerSheet;
        for (int r = 0; r < R; ++r) {
            pumpEvents();
            checkXlsx(worksheet_set_row(sheet, lxw_row_t(r), kRowHeight, formats.plain));
            for (int c = 0; c <= width && c < kFormattedColumns; ++c)
                writeCell(sheet, lxw_row_t(r), lxw_col_t(c), grid.cell(r, first + c), formats);
        }
    }
    // In the grid sheets' font.
    for (const CpkTableSheet& table : layout.tableSheets) {
        // libxlsxwriter returns null for a name that is already taken or not allowed, so table
        // names must differ from one another and from the Sheet1, Sheet2 names above.
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, table.name.toUtf8().constData());
        if (!sheet)
            throw std::runtime_error("Cannot add a worksheet");
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            for (qsizetype c = 0; c < table.rows[r].size(); ++c) {
                const QString& text = table.rows[r][c];
                if (text.isEmpty())
                    continue;
                // The top row stays text even where a caption looks like a number.
                if (const auto number = r > 0 ? spreadsheetNumber(text) : std::nullopt)
                    checkXlsx(worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), *number, formats.plain));
                else
                    checkXlsx(worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(),
                                                     formats.plain));
            }
    }
    if (layout.formulas && K >= 1) {
        // Has to follow the grid cells, because a formula replaces the value written before it in
        // column B of the first sheet, the first item's column. The grid's number goes in as the
        // stored result, which a reader that does not recalculate displays; where the grid has no
        // number it is 0.
        for (const CpkFormula& f : CpkFormulas(layout.loadCount, layout.statCount)) {
            const int gridRow = f.row - 1;
            const GridModel::Cell shown = gridRow < R ? grid.cell(gridRow, 1) : GridModel::Cell{};
            checkXlsx(worksheet_write_formula_num(ws[0], lxw_row_t(f.row - 1), 1, f.text.toUtf8().constData(),
                                              formatOf(shown, formats), numberOf(shown).value_or(0)));
        }
    }
}

void writeFigure(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const stats::Figure& figure, lxw_format* format)
{
    if (figure.value)
        checkXlsx(worksheet_write_number(sheet, row, col, *figure.value, format));
    else
        checkXlsx(worksheet_write_string(sheet, row, col, "*", format));
}

void writeText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format)
{
    if (!text.isEmpty())
        checkXlsx(worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format));
}

// Right of the screening's columns from `first` on: whether the stations
// differ, the tests' p-values, then each station's figures and whether they
// differ.
void writeStationColumns(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t first, const ItemByStation& item,
                         lxw_format* format)
{
    lxw_col_t col = first;
    // The column advances even where an empty text writes nothing, which keeps the later values
    // under their captions.
    writeText(sheet, row, col++, StationScreeningTexts(item).value(0), format);
    for (const stats::Figure& p : StationTestFigures(item))
        writeFigure(sheet, row, col++, p, format);
    for (const StationFigures& station : item.stations) {
        for (const stats::Figure& figure : StationFigureValues(station))
            writeFigure(sheet, row, col++, figure, format);
        writeText(sheet, row, col++, StationDiffersText(station), format);
    }
}

void fillScreening(lxw_workbook* workbook, const std::vector<ScreeningRow>& rows,
                   const std::vector<ItemByStation>& stations)
{
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, kScreeningSheet);
    lxw_format* format = workbook_add_format(workbook);
    if (!sheet || !format)
        throw std::runtime_error("Cannot add a worksheet");
    // A colour of its own: a cell of the theme's colour reads back as no colour.
    format_set_font_color(format, LXW_COLOR_BLACK);
    format_set_font_size(format, kFontSize);
    const QStringList captions = ScreeningCaptions();
    QStringList allCaptions = captions;
    // The station captions are taken from the first breakdown and serve for all rows, so the
    // breakdowns need the same stations in the same order.
    if (!stations.empty())
        allCaptions << StationScreeningCaptions() << StationColumnCaptions(stations.front());
    for (int c = 0; c < allCaptions.size(); ++c)
        checkXlsx(worksheet_write_string(sheet, 0, lxw_col_t(c), allCaptions[c].toUtf8().constData(), format));
    checkXlsx(worksheet_set_column(sheet, 0, 0, 24, nullptr));
    checkXlsx(worksheet_set_column(sheet, 1, lxw_col_t(allCaptions.size() - 1), 14, nullptr));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        const ScreeningRow& s = rows[r];
        checkXlsx(worksheet_write_string(sheet, row, 0, s.texts.value(0).toUtf8().constData(), format));
        // Text 0 fills the first column and the figures follow from column 1. The last screening
        // column is left for the last text, so the figures must end before it.
        for (std::size_t f = 0; f < s.figures.size(); ++f)
            writeFigure(sheet, row, lxw_col_t(f + 1), s.figures[f], format);
        writeText(sheet, row, lxw_col_t(captions.size() - 1), s.texts.value(captions.size() - 1), format);
        if (const ItemByStation* item = BreakdownOfColumn(stations, s.item->column))
            writeStationColumns(sheet, row, lxw_col_t(captions.size()), *item, format);
    }
}

}  // namespace

std::vector<CpkFormula> CpkFormulas(int g, int N)
{
    const auto b = [](int row) { return QStringLiteral("B") + QString::number(row); };
    // For g = 3 and N = 30 the spread is in B10, the average in B13, the centre and limits in B14
    // to B16, and the samples in B17 to B46.
    const QString sigma = b(g + 7), avg = b(g + 10), sl = b(g + 11), usl = b(g + 12), lsl = b(g + 13);
    // COUNT, not COUNTA: the "*" of a missing limit is text. Two limits may
    // be stored either way round; one limit below 0 bounds the magnitude of
    // a negative quantity; no spread gives 0, as the grid computes them.
    const QString bothLimits = QStringLiteral("COUNT(%1:%2)=3").arg(sl, lsl);
    const QString noSpread = QStringLiteral("%1<1E-8").arg(sigma);
    const QString width = QStringLiteral("ABS(%1-%2)").arg(usl, lsl);
    // Equal limits make the width 0, and this test keeps it from becoming a divisor.
    const QString equalLimits = QStringLiteral("%1=%2").arg(usl, lsl);
    // An upper limit of -10 and an average of -6 give -6 - (-10) = 4, a positive margin for a
    // value inside the limit.
    const QString upperMargin = QStringLiteral("IF(%1>=0,%1-%2,%2-%1)").arg(usl, avg);
    const QString lowerMargin = QStringLiteral("IF(%1>=0,%2-%1,%1-%2)").arg(lsl, avg);
    const QString samples = b(g + 14) + QLatin1Char(':') + b(N + g + 13);
    // With limits 10 and 4, centre 7, average 8 and spread 0.5, row g + 5 gives 2 * (8 - 7) / 6 =
    // 0.333, row g + 6 gives 6 / 6 / 0.5 = 2, and row g + 4 gives (1 - 0.333) * 2 = 1.333. With a
    // single limit row g + 5 is 0, so row g + 4 equals row g + 6, the margin over three spreads.
    return {
        {g + 4, QStringLiteral("=(1-ABS(%1))*%2").arg(b(g + 5), b(g + 6))},
        {g + 5, QStringLiteral("=IF(OR(%1,NOT(%2),%3),0,2*(%4-%5)/%6)")
                    .arg(noSpread, bothLimits, equalLimits, avg, sl, width)},
        {g + 6, QStringLiteral("=IF(%1,0,IF(%2,IF(%3,0,%4/6/%5),IF(COUNT(%6)=1,%7/3/%5,%8/3/%5)))")
                    .arg(noSpread, bothLimits, equalLimits, width, sigma, usl, upperMargin, lowerMargin)},
        {g + 7, QStringLiteral("=STDEV(%1)").arg(samples)},
        {g + 8, QStringLiteral("=MAX(%1)").arg(samples)},
        {g + 9, QStringLiteral("=MIN(%1)").arg(samples)},
        {g + 10, QStringLiteral("=AVERAGE(%1)").arg(samples)},
    };
}

bool ExportWorkbook(const GridModel& gridNow, const CpkWorkbookLayout& layout, const QString& fileName,
                    QString* error, const std::vector<ScreeningRow>& screening,
                    const std::vector<ItemByStation>& stations)
{
    // A copy: an edit processed while the sheets are written must not
    // change the grid under the writer.
    const GridModel grid = gridNow;
    pumpEvents();
    return WriteXlsxWorkbook(
        fileName,
        [&](lxw_workbook* workbook) {
            fillWorkbook(workbook, grid, layout);
            // The screening sheet depends on the rows alone; stations without rows add nothing
            // here.
            if (!screening.empty())
                fillScreening(workbook, screening, stations);
        },
        error);
}

}  // namespace korvix
