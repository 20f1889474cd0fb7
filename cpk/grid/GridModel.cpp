#include "cpk/grid/GridModel.h"

#include "cpk/grid/NumberText.h"

#include <stdexcept>
#include <string>

namespace korvix {

GridModel::GridModel(int rows, int cols, int fixedRows, int fixedCols)
    : m_rows(0), m_cols(0), m_fixedRows(fixedRows), m_fixedCols(fixedCols)
{
    setCols(cols);
    setRows(rows);
}

void GridModel::setRows(int rows)
{
    if (rows < 0)
        throw std::out_of_range("invalid row count " + std::to_string(rows));
    // The same count changes nothing a view shows.
    if (rows == m_rows && std::size_t(rows) == m_mergeRows.size())
        return;
    for (auto& column : m_cells)
        column.resize(std::size_t(rows));
    m_mergeRows.resize(rows, false);
    m_rows = rows;
    if (m_row >= m_rows)
        m_row = m_rows > 0 ? m_rows - 1 : 0;
    notifyReset();
}

void GridModel::setCols(int cols)
{
    if (cols < 0)
        throw std::out_of_range("invalid column count " + std::to_string(cols));
    if (cols == m_cols && std::size_t(cols) == m_colWidths.size())
        return;
    // Columns added leave the cells there are where they are.
    if (std::size_t(cols) > m_cells.size())
        m_cells.resize(std::size_t(cols), std::vector<Cell>(std::size_t(m_rows)));
    else
        m_cells.resize(std::size_t(cols));
    m_colWidths.resize(cols, -1);
    m_mergeCols.resize(cols, false);
    m_cols = cols;
    if (m_col >= m_cols)
        m_col = m_cols > 0 ? m_cols - 1 : 0;
    notifyReset();
}

void GridModel::setRow(int row)
{
    if (row < 0 || row >= m_rows)
        throw std::out_of_range("Subscript out of range: row " + std::to_string(row));
    m_row = row;
}

void GridModel::setCol(int col)
{
    if (col < 0 || col >= m_cols)
        throw std::out_of_range("Subscript out of range: column " + std::to_string(col));
    m_col = col;
}

void GridModel::throwOutsideTheGrid(int row, int col)
{
    throw std::out_of_range("Subscript out of range: cell (" + std::to_string(row) + ", " + std::to_string(col) + ")");
}

void GridModel::setTextAt(int row, int col, const QString& text)
{
    Cell& c = mutableCell(row, col);
    c.setText(text);
    c.number.reset();
    notifyCell(row, col);
}

void GridModel::setTextAt(int row, int col, const QString& text, double number)
{
    Cell& c = mutableCell(row, col);
    c.setText(text);
    c.number = number;
    notifyCell(row, col);
}

void GridModel::setNumberAt(int row, int col, double number, TextOfNumber textOf)
{
    Cell& c = mutableCell(row, col);
    c.number = number;
    c.setTextOfNumber(textOf);
    notifyCell(row, col);
}

void GridModel::setPlainNumberAt(int row, int col, double value)
{
    const NumberText::NumberChars plain = NumberText::plainChars(value);
    setCharsAt(row, col, plain.view(), plain.number);
}

void GridModel::setPlainNumberAt(int row, int col, double value, const QString& knownText)
{
    if (NumberText::isPlainText(knownText, value))
        setTextAt(row, col, knownText, value);
    else
        setPlainNumberAt(row, col, value);
}

void GridModel::setRoundedNumberAt(int row, int col, double value)
{
    setCharsAt(row, col, NumberText::fixed3Chars(value).view(), value);
}

void GridModel::setCharsAt(int row, int col, std::string_view text, std::optional<double> number)
{
    Cell& c = mutableCell(row, col);
    c.setLatin1(text);
    c.number = number;
    notifyCell(row, col);
}

double GridModel::numberAt(int row, int col) const
{
    const Cell& c = cell(row, col);
    return c.number ? *c.number : NumberText::toNumber(c.text());
}

QString GridModel::exactTextAt(int row, int col) const
{
    const Cell& c = cell(row, col);
    return c.number ? QString::number(*c.number, 'g', 17) : c.text();
}

void GridModel::setCellBackColor(Rgb color)
{
    mutableCell(m_row, m_col).backColor = color;
    notifyCell(m_row, m_col);
}

void GridModel::setCellForeColor(Rgb color)
{
    mutableCell(m_row, m_col).foreColor = color;
    notifyCell(m_row, m_col);
}

void GridModel::setCellAlignment(CellAlignment alignment)
{
    mutableCell(m_row, m_col).alignment = alignment;
    notifyCell(m_row, m_col);
}

void GridModel::clear()
{
    for (auto& column : m_cells)
        for (auto& c : column)
            c = Cell{};
    notifyReset();
}

void GridModel::setRedraw(bool on)
{
    m_redraw = on;
    if (on && m_pendingReset) {
        m_pendingReset = false;
        notifyReset();
    }
}

int GridModel::colWidth(int col) const
{
    requireCellInGrid(0, col);
    return m_colWidths[col];
}

void GridModel::setColWidth(int col, int twips)
{
    if (col < 0 || col >= m_cols)
        throw std::out_of_range("Subscript out of range: column " + std::to_string(col));
    m_colWidths[col] = twips;
    notifyReset();
}

void GridModel::setMergeRow(int row, bool on)
{
    if (row < 0 || row >= m_rows)
        throw std::out_of_range("Subscript out of range: row " + std::to_string(row));
    m_mergeRows[row] = on;
}

void GridModel::setMergeCol(int col, bool on)
{
    if (col < 0 || col >= m_cols)
        throw std::out_of_range("Subscript out of range: column " + std::to_string(col));
    m_mergeCols[col] = on;
}

bool GridModel::isMergeRow(int row) const
{
    return row >= 0 && row < m_rows && m_mergeRows[row];
}

bool GridModel::isMergeCol(int col) const
{
    return col >= 0 && col < m_cols && m_mergeCols[col];
}

void GridModel::notifyReset()
{
    if (!m_observer)
        return;
    if (!m_redraw) {
        m_pendingReset = true;
        return;
    }
    m_observer->gridReset();
}

void GridModel::notifyCell(int row, int col)
{
    if (!m_observer)
        return;
    if (!m_redraw) {
        // While painting is off, one reset when it comes back on is cheaper
        // than one notification per cell.
        m_pendingReset = true;
        return;
    }
    m_observer->cellChanged(row, col);
}

}  // namespace korvix
