// A cell's text as it is kept: in the cell (short Latin-1), in a string of
// its own (long, or beyond Latin-1), or made from the number. Whichever way,
// every reading of it must give the text written, through copies, moves
// and rewrites of the grid's cells.
#include "cpk/grid/GridModel.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

namespace korvix {
namespace {

QString numberText(double value)
{
    return QStringLiteral("<%1>").arg(value);
}

std::string utf8Of(const GridModel::Cell& cell)
{
    std::string out(std::size_t(3 * cell.textSize()), '\0');
    out.resize(std::size_t(cell.writeUtf8(out.data()) - out.data()));
    return out;
}

void expectReadsAs(const GridModel::Cell& cell, const QString& text, const std::string& where)
{
    EXPECT_EQ(cell.text(), text) << where;
    EXPECT_EQ(cell.textSize(), text.size()) << where;
    EXPECT_TRUE(cell.textEquals(text)) << where;
    EXPECT_FALSE(cell.textEquals(text + QLatin1Char('x'))) << where;
    EXPECT_EQ(cell.textIsBlank(), text.trimmed().isEmpty()) << where;
    EXPECT_EQ(utf8Of(cell), text.toStdString()) << where;
}

struct TextCase {
    const char* name;
    QString text;
};

const std::vector<TextCase>& textCases()
{
    static const std::vector<TextCase> cases = {
        {"empty", QString()},
        {"number", QStringLiteral("-0.0000123456789012345")},
        {"blanks", QStringLiteral(" \t ")},
        {"Latin-1 with no-break space", QStringLiteral("25\u00b0C\u00a0")},
        {"exactly the room in the cell", QString(24, QLatin1Char('7'))},
        {"one past the room", QString(25, QLatin1Char('7'))},
        {"beyond Latin-1", QStringLiteral("\u2264 5 \u03a9")},
    };
    return cases;
}

TEST(GridCell, EveryTextReadsBackAsWrittenThroughCopiesAndMoves)
{
    for (const TextCase& c : textCases()) {
        GridModel grid(2, 2);
        grid.setTextAt(1, 1, c.text);
        expectReadsAs(grid.cell(1, 1), c.text, c.name);

        const GridModel::Cell copy = grid.cell(1, 1);
        expectReadsAs(copy, c.text, std::string(c.name) + ", copied");
        GridModel::Cell moved = GridModel::Cell(copy);
        GridModel::Cell target;
        target = std::move(moved);
        expectReadsAs(target, c.text, std::string(c.name) + ", moved");
        target = copy;
        expectReadsAs(target, c.text, std::string(c.name) + ", assigned");

        // Growing the grid moves its cells.
        grid.setCols(300);
        grid.setRows(40);
        expectReadsAs(grid.cell(1, 1), c.text, std::string(c.name) + ", after growing");
        const GridModel copiedGrid = grid;
        expectReadsAs(copiedGrid.cell(1, 1), c.text, std::string(c.name) + ", in a copied grid");
    }
}

TEST(GridCell, RewritingACellReplacesHowItsTextIsKept)
{
    const QString longText(40, QLatin1Char('a'));
    GridModel grid(2, 2);
    grid.setTextAt(1, 1, longText);
    grid.setNumberAt(1, 1, 2.5, numberText);
    EXPECT_TRUE(grid.cell(1, 1).textIsMadeFromNumber());
    expectReadsAs(grid.cell(1, 1), QStringLiteral("<2.5>"), "made from the number");
    EXPECT_EQ(grid.numberAt(1, 1), 2.5);

    grid.setPlainNumberAt(1, 1, 12.5);
    EXPECT_FALSE(grid.cell(1, 1).textIsMadeFromNumber());
    expectReadsAs(grid.cell(1, 1), QStringLiteral("12.5"), "plain");
    EXPECT_EQ(grid.cell(1, 1).number, 12.5);

    grid.setTextAt(1, 1, longText);
    expectReadsAs(grid.cell(1, 1), longText, "long again");
    EXPECT_FALSE(grid.cell(1, 1).number.has_value());

    grid.setNumberAt(1, 1, 3, numberText);
    grid.clear();
    expectReadsAs(grid.cell(1, 1), QString(), "cleared");
    EXPECT_FALSE(grid.cell(1, 1).number.has_value());
}

TEST(GridCell, ATextMadeFromTheNumberFollowsItIntoCopies)
{
    GridModel grid(2, 2);
    grid.setNumberAt(1, 1, -7.25, numberText);
    const GridModel copy = grid;
    grid.setTextAt(1, 1, QStringLiteral("x"));
    expectReadsAs(copy.cell(1, 1), QStringLiteral("<-7.25>"), "copy");
    EXPECT_EQ(copy.exactTextAt(1, 1), QStringLiteral("-7.25"));
}

}  // namespace
}  // namespace korvix
