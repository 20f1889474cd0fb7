#pragma once

#include "cpk/charts/ItemCapability.h"
#include "cpk/grid/GridModel.h"
#include "cpk/workspace/StationBreakdown.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace korvix {

// A table written as a sheet of its own after the grid's sheets ("Stations",
// "Trend"): its first row the header; a text that is a number is a numeric
// cell (below the header), in the grid sheets' font.
struct CpkTableSheet {
    QString name;
    std::vector<QStringList> rows;
};

// What the Cpk workbook needs to know beside the grid.
struct CpkWorkbookLayout {
    int loadCount = 7;      // g: the statistic rows start at grid row g + 3
    int statCount = 0;      // N: the samples the first item's formulas cover
    bool formulas = false;  // "Save Cpk as Value" unchecked
    std::vector<CpkTableSheet> tableSheets;  // none for a run of one station without a trend
};

// Writes the result grid as an Office Open XML workbook, as the spreadsheet
// received it by pasting one grid row at a time: a text that is a number is
// a numeric cell, other texts text cells, empty cells stay empty. Sheets of
// 255 grid columns ("Sheet1" with the captions, later sheets starting at the
// last column of the one before), at least three sheets; with `formulas`,
// column B of "Sheet1" computes the first item's statistics. Every cell of
// rows 1..R, columns 1..255 in blue at 9 points, rows 17 points high,
// columns 5 wide; a cell changed by the sample adjustment keeps its yellow as
// the cell's fill. With `screening` rows, a last sheet "Screening" holds the
// screening table: the captions, then a row per item worst first, figures
// as numbers ("*" where an item has none); with `stations` (a run over
// several) whether they differ, the tests' p-values and each station's n,
// mean, sigma, Cpk and whether they differ follow on the item's row. Through the checked atomic write: false and the reason in
// `error` on failure, an existing file unchanged.
bool ExportWorkbook(const GridModel& grid, const CpkWorkbookLayout& layout, const QString& fileName,
                    QString* error = nullptr, const std::vector<ScreeningRow>& screening = {},
                    const std::vector<ItemByStation>& stations = {});

inline constexpr const char* kScreeningSheet = "Screening";

// The seven formulas of column B (Cpk, Ca, Cp, Sigma, Max, Min, Avg), by
// their worksheet rows g+4 .. g+10.
struct CpkFormula {
    int row;
    QString text;
};
std::vector<CpkFormula> CpkFormulas(int loadCount, int statCount);

}  // namespace korvix
