#pragma once

#include "cpk/grid/GridCell.h"

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace korvix {

// The grid of text cells the Cpk and Test Plan windows work on: addressed by
// row and column from 0, with a current cell through which the cell
// operations go, as the windows' algorithms expect. No widgets: a Qt item
// model (GridTableModel) shows it.
// A cell's text is what it holds and shows. A cell written from a number may
// keep that number beside its text, so that statistics read thousands of
// samples without reading their texts again, and so that a statistic shown
// with three decimals keeps its full value for the charts and the workbook;
// any other write of the text drops it. A cell written with a number alone
// makes its text from the number when it is asked for: the hidden grid of
// a run's samples holds tens of thousands that nothing but a view reads.
class GridModel {
public:
    using Cell = GridCell;
    using TextOfNumber = GridCell::TextOfNumber;

    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void gridReset() = 0;                       // sizes or everything changed
        virtual void cellChanged(int row, int col) = 0;
    };

    GridModel(int rows = 2, int cols = 2, int fixedRows = 1, int fixedCols = 1);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    void setRows(int rows);  // grows with empty cells or drops the rows beyond
    void setCols(int cols);
    int fixedRows() const { return m_fixedRows; }
    int fixedCols() const { return m_fixedCols; }

    int row() const { return m_row; }
    int col() const { return m_col; }
    void setRow(int row);    // throws std::out_of_range outside the grid
    void setCol(int col);

    // Current-cell operations
    QString text() const { return cell(m_row, m_col).text(); }
    void setText(const QString& text) { setTextAt(m_row, m_col, text); }
    void setCellBackColor(Rgb color);
    void setCellForeColor(Rgb color);
    void setCellAlignment(CellAlignment alignment);

    // Direct access (throws std::out_of_range outside the grid)
    const Cell& cell(int row, int col) const
    {
        requireCellInGrid(row, col);
        return m_cells[std::size_t(col)][std::size_t(row)];
    }
    QString textAt(int row, int col) const { return cell(row, col).text(); }
    void setTextAt(int row, int col, const QString& text);
    // The text with the number it was written from: the number it reads as,
    // or the unrounded value of a text that shows it rounded (a Cpk's three
    // decimals), which numberAt then gives.
    void setTextAt(int row, int col, const QString& text, double number);
    // The number alone, its text textOf(number) made whenever it is asked for.
    void setNumberAt(int row, int col, double number, TextOfNumber textOf);
    // NumberText::plain(value), the number it reads as kept beside it.
    void setPlainNumberAt(int row, int col, double value);
    // The same, taking `knownText` (the value's text as read, e.g. from a
    // log) instead of writing the value out again when it already is that
    // text (NumberText::isPlainText).
    void setPlainNumberAt(int row, int col, double value, const QString& knownText);
    // NumberText::fixed3(value), with `value` itself kept beside it.
    void setRoundedNumberAt(int row, int col, double value);
    // The cell's text as a number: the number kept beside it, else the text
    // read by NumberText::toNumber (throws std::invalid_argument when it is
    // no number).
    double numberAt(int row, int col) const;
    // The cell's text, or the number kept beside it written in full (a
    // statistic's three-decimal text stands for that number).
    QString exactTextAt(int row, int col) const;

    void clear();  // empties every cell's text and formatting, keeping the counts

    bool redraw() const { return m_redraw; }
    void setRedraw(bool on);  // false: observers are not told until true again

    int colWidth(int col) const;           // twips; -1 = default
    void setColWidth(int col, int twips);

    // Adjacent cells with equal text in merge rows / columns show as one.
    bool mergeCells() const { return m_mergeCells; }
    void setMergeCells(bool on) { m_mergeCells = on; }
    void setMergeRow(int row, bool on);
    void setMergeCol(int col, bool on);
    bool isMergeRow(int row) const;
    bool isMergeCol(int col) const;

    void setObserver(Observer* observer) { m_observer = observer; }

private:
    Cell& mutableCell(int row, int col)
    {
        requireCellInGrid(row, col);
        return m_cells[std::size_t(col)][std::size_t(row)];
    }
    // Throws std::out_of_range ("Subscript out of range") outside the grid.
    // Checked where the cell is reached, which every reading of a sample is.
    void requireCellInGrid(int row, int col) const
    {
        if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) [[unlikely]]
            throwOutsideTheGrid(row, col);
    }
    [[noreturn]] static void throwOutsideTheGrid(int row, int col);
    // A number's text written as characters straight into the cell, with
    // no string of its own.
    void setCharsAt(int row, int col, std::string_view text, std::optional<double> number);
    void notifyReset();
    void notifyCell(int row, int col);

    int m_rows, m_cols, m_fixedRows, m_fixedCols;
    int m_row = 0, m_col = 0;
    // [col][row]: a grid grows by columns (a run's items, a day's fields),
    // which then leave the cells there are in place, and a run reads and
    // writes an item's column at once.
    std::vector<std::vector<Cell>> m_cells;
    std::vector<int> m_colWidths;
    std::vector<bool> m_mergeRows, m_mergeCols;
    bool m_mergeCells = false;
    bool m_redraw = true;
    bool m_pendingReset = false;
    Observer* m_observer = nullptr;
};

}  // namespace korvix
