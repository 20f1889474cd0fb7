/*
 * Checks the test plan writers by saving plans into a scratch folder and reading the files back.
 * Most tests pass a state through the fixture's written(), which writes a workbook, expects no
 * dialog and returns the parsed cells, merges, sizes and page set-up. The save tests call
 * SaveTestPlanFile instead and look at the file names, the bytes and the recorded dialogs. Nearly
 * all of them start from twoLoadPlan, so the row numbers they expect follow from the order and
 * condition counts of its steps: a step inserted there moves every row below it.
 */
#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "XlsxReadBack.h"

#include "app/AtomicFile.h"
#include "testplan/TestPlanFiles.h"
#include "testplan/TestPlanWorkbookWriter.h"

#include "testplan/WrappedTextHeight.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>

#include <set>

using namespace korvix;
using namespace korvix::testplan;
using korvix::test::cellRef;
using korvix::test::XlsxSheet;

namespace {

// Loads count from 1 in the state but from 0 in the list, so loads[0] goes to Load[1]. Entries
// past the end of the list are left as they were.
void setCondition(InputCondition& c, const QString& acv, const QString& hz, const QStringList& loads)
{
    c.ACV = acv;
    c.Hz = hz;
    for (int k = 0; k < loads.size(); ++k)
        c.Load[k + 1] = loads[k];
}

// The loop is driven by max alone, so min must have at least as many entries. As with the
// conditions, entry 0 belongs to load 1.
void setSpecification(TestPlanStep& s, const QString& maxLabel, const QStringList& max, const QString& minLabel,
                      const QStringList& min)
{
    s.MaxLabel = maxLabel;
    s.MinLabel = minLabel;
    for (int k = 0; k < max.size(); ++k) {
        s.Max[k + 1] = max[k];
        s.Min[k + 1] = min[k];
    }
}

// Two loads and a step of every shape: set-up, one, two and three
// conditions, none, and trip-point stars.
TestPlanState twoLoadPlan()
{
    // The table body starts at row 5, below two title rows and two header rows. The set-up step
    // and a step without conditions take one row each, one or two conditions take two rows, three
    // take four. The six steps therefore need 1 + 2 + 2 + 4 + 1 + 2 = 12 rows, 5 to 16.
    TestPlanState s;
    s.LoadCount = 2;
    s.ModelName = QStringLiteral("PSU-2");
    s.LoadName[1] = QStringLiteral("+12V");
    s.LoadName[2] = QStringLiteral("+5V");
    // Counts the step before storing it, so the first one lands at index 1 and index 0 stays
    // unused. The returned reference is filled in before the next call to add.
    const auto add = [&](const QString& name, const QString& note, int conditions) -> TestPlanStep& {
        ++s.StepCount;
        s.StepName[s.StepCount] = name;
        s.StepNote[s.StepCount] = note;
        s.Steps[s.StepCount].ConditionCount = conditions;
        return s.Steps[s.StepCount];
    };
    add(QStringLiteral("Set Up Function"), QString(), 1);
    TestPlanStep& hold = add(QStringLiteral("HOLD UP TEST"), QStringLiteral("Full load"), 1);
    setCondition(hold.Cond[1], "230", "50", {"3", "1.5"});
    setSpecification(hold, "Vdc_Max", {"12.6", "5.25"}, "Vdc_Min", {"11.4", "4.75"});
    TestPlanStep& dyn = add(QStringLiteral("DYNAMIC LOAD"), QStringLiteral("step"), 2);
    setCondition(dyn.Cond[1], "115", "60", {"5", "2"});
    setCondition(dyn.Cond[2], "115", "60", {"10", "4"});
    setSpecification(dyn, "Vs_Max", {"12.9", "5.4"}, "Vs_Min", {"11.1", "4.6"});
    TestPlanStep& comb = add(QStringLiteral("COMBINE TEST"), QStringLiteral("ripple"), 3);
    setCondition(comb.Cond[1], "90", "47", {"0.1", "0.2"});
    setCondition(comb.Cond[2], "230", "50", {"0.5", "0.6"});
    setCondition(comb.Cond[3], "264", "63", {"1.0", "1.1"});
    setSpecification(comb, "Vpp_Max", {"0.12", "0.05"}, "Vpp_Min", {"0", "0.01"});
    add(QStringLiteral("STATIC TEST"), QString(), 0);
    TestPlanStep& olp = add(QStringLiteral("OLP TEST"), QStringLiteral("+5V"), 1);
    setCondition(olp.Cond[1], "230", "50", {"3", "1.5"});
    // A star for one load beside a number for the other puts a text cell and a number cell in the
    // same limit row.
    setSpecification(olp, "Imax", {"*", "5.5"}, "Imin", {"*", "4.5"});
    return s;
}

class TestPlanWorkbookTest : public ::testing::Test {
protected:
    // Registers the workbook writer before each test. written() calls WriteTestPlanWorkbook
    // directly and does not depend on this.
    void SetUp() override { setTestPlanWorkbookWriter(&WriteTestPlanWorkbook); }
    QString file(const QString& name) const { return QDir(folder).filePath(name); }

    // Uses EXPECT rather than ASSERT because gtest's fatal checks return without a value and
    // cannot stand in a function that returns one. The file is therefore read back even after a
    // failed write.
    XlsxSheet written(const TestPlanState& state, const QString& name = QStringLiteral("plan.xlsx"))
    {
        const bool ok = WriteTestPlanWorkbook(state, file(name));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
        return test::readXlsx(file(name));
    }

    test::ScopedTestRoot root;
    QString folder = root.makeFolder(QStringLiteral("out"));
    // Records the dialogs in shown. A successful save must leave it empty, and tests that save
    // several times clear it before each round.
    test::ScriptedDialogs dialogs;
};

// The ASSERT guards the at() calls below it but leaves only this helper; the calling test goes on
// to its next check. The number flag is compared as well as the value, so a numeric cell reading
// the same as the text still fails.
void expectText(const XlsxSheet& sheet, const QString& ref, const QString& text)
{
    ASSERT_TRUE(sheet.has(ref)) << ref.toStdString();
    EXPECT_FALSE(sheet.at(ref).number) << ref.toStdString();
    EXPECT_EQ(sheet.at(ref).value, text) << ref.toStdString();
}

// The state holds its values as strings, such as "12.6". This helper requires the writer to have
// turned them into numeric cells, so the same digits stored as text fail.
void expectNumber(const XlsxSheet& sheet, const QString& ref, double value)
{
    ASSERT_TRUE(sheet.has(ref)) << ref.toStdString();
    EXPECT_TRUE(sheet.at(ref).number) << ref.toStdString() << " holds " << sheet.at(ref).value.toStdString();
    EXPECT_DOUBLE_EQ(sheet.at(ref).value.toDouble(), value) << ref.toStdString();
}

void expectBlank(const XlsxSheet& sheet, const QString& ref)
{
    ASSERT_TRUE(sheet.has(ref)) << ref.toStdString();  // present for its borders
    EXPECT_TRUE(sheet.at(ref).blank) << ref.toStdString() << " holds " << sheet.at(ref).value.toStdString();
}

TEST_F(TestPlanWorkbookTest, TwoLoadsGiveTheTitleHeaderAndMergedStepRows)
{
    // For N loads the columns are number, title, AC and Hz, then N currents, the Item column, N
    // limits and the remark: 2N + 6 in all. Two loads give 10 columns, A to J, with Item in G and
    // the limits in H and I.
    const XlsxSheet sheet = written(twoLoadPlan());

    expectText(sheet, "A1", "PSU-2 TEST PLAN");
    expectText(sheet, "A2", "STATION: ATS Test");
    expectText(sheet, "A3", "SEQ");
    expectText(sheet, "B3", "Title");
    expectText(sheet, "C3", "Input");
    expectText(sheet, "E3", "Output Condition(A)");
    expectText(sheet, "G3", "Output SPEC(V)");
    expectText(sheet, "J3", "Remark");
    expectText(sheet, "C4", "AC(V)");
    expectText(sheet, "D4", "Hz");
    expectText(sheet, "E4", "+12V");
    expectText(sheet, "F4", "+5V");
    expectText(sheet, "G4", "Item");
    expectText(sheet, "H4", "+12V");
    expectText(sheet, "I4", "+5V");
    expectBlank(sheet, "J4");

    // Set Up Function: one row, columns 3..2N+5 one cell.
    expectNumber(sheet, "A5", 1);
    // The title is the step name followed by the note in parentheses; an empty note still leaves
    // the pair.
    expectText(sheet, "B5", "Set Up Function()");
    expectText(sheet, "C5", "Test System initializaion");
    expectBlank(sheet, "J5");
    // One condition: rows 6-7, the input merged down, the specification not.
    expectNumber(sheet, "A6", 2);
    expectText(sheet, "B6", "HOLD UP TEST(Full load)");
    expectNumber(sheet, "C6", 230);
    expectNumber(sheet, "D6", 50);
    expectNumber(sheet, "E6", 3);
    expectNumber(sheet, "F6", 1.5);
    expectText(sheet, "G6", "Vdc_Max");
    expectNumber(sheet, "H6", 12.6);
    expectNumber(sheet, "I6", 5.25);
    expectText(sheet, "G7", "Vdc_Min");
    expectNumber(sheet, "H7", 11.4);
    expectNumber(sheet, "I7", 4.75);
    // Two conditions: rows 8-9, each condition its own row.
    expectNumber(sheet, "A8", 3);
    expectNumber(sheet, "E8", 5);
    expectNumber(sheet, "E9", 10);
    expectNumber(sheet, "F9", 4);
    expectText(sheet, "G8", "Vs_Max");
    expectText(sheet, "G9", "Vs_Min");
    // Three conditions: rows 10-13, the second in the merged middle rows.
    expectNumber(sheet, "A10", 4);
    expectText(sheet, "B10", "COMBINE TEST(ripple)");
    expectNumber(sheet, "C10", 90);
    expectNumber(sheet, "C11", 230);
    // C12 is the lower half of the merge C11:C12. The cell exists for its borders, and the value
    // sits in C11.
    expectBlank(sheet, "C12");
    expectNumber(sheet, "C13", 264);
    expectNumber(sheet, "D11", 50);
    expectNumber(sheet, "F13", 1.1);
    expectText(sheet, "G10", "Vpp_Max");
    expectText(sheet, "G12", "Vpp_Min");
    expectNumber(sheet, "H10", 0.12);
    expectNumber(sheet, "I12", 0.01);
    // No condition: one row with number and title only.
    expectNumber(sheet, "A14", 5);
    expectText(sheet, "B14", "STATIC TEST()");
    expectBlank(sheet, "C14");
    expectBlank(sheet, "G14");
    // Trip points: the stars stay text.
    expectNumber(sheet, "A15", 6);
    expectText(sheet, "G15", "Imax");
    expectText(sheet, "H15", "*");
    expectNumber(sheet, "I15", 5.5);
    expectText(sheet, "H16", "*");
    // Row 17 and column K lie just outside the table, so a stray cell past either edge is caught
    // here.
    EXPECT_FALSE(sheet.has("A17"));
    EXPECT_FALSE(sheet.has("K1"));

    // Compared as sets because the order in which the merges are stored does not matter. A set
    // would also hide a merge stored twice, hence the comparison of sizes at the end.
    const std::set<QString> merges(sheet.merges.begin(), sheet.merges.end());
    const std::set<QString> expected = {
        "A1:J1",  "A2:J2",  "A3:A4",  "B3:B4",  "C3:D3",  "E3:F3",  "G3:I3",                        // title, header
        "C5:I5",                                                                                   // set-up
        "A6:A7",  "B6:B7",  "C6:C7",  "D6:D7",  "E6:E7",  "F6:F7",                                 // one condition
        "A8:A9",  "B8:B9",                                                                         // two
        "A10:A13", "B10:B13", "C11:C12", "D11:D12", "E11:E12", "F11:F12",                          // three: input
        "G10:G11", "G12:G13", "H10:H11", "I10:I11", "H12:H13", "I12:I13",                          // three: limits
        "A15:A16", "B15:B16", "C15:C16", "D15:D16", "E15:E16", "F15:F16",                          // trip points
    };
    EXPECT_EQ(merges, expected);
    EXPECT_EQ(sheet.merges.size(), expected.size());  // none twice
}

TEST_F(TestPlanWorkbookTest, EveryTableCellIsFormattedAndTheInputCellsShowThreeDecimals)
{
    const XlsxSheet sheet = written(twoLoadPlan());
    // Covers all 16 rows and 10 columns, including cells hidden under a merge, which need the
    // format too for the borders around the merged area to be complete.
    for (int row = 1; row <= 16; ++row)
        for (int col = 1; col <= 10; ++col) {
            const QString ref = cellRef(row, col);
            ASSERT_TRUE(sheet.has(ref)) << ref.toStdString();
            const test::XlsxCellFormat& f = sheet.at(ref).format;
            EXPECT_EQ(f.horizontal, QStringLiteral("center")) << ref.toStdString();
            EXPECT_EQ(f.vertical, QStringLiteral("center")) << ref.toStdString();
            EXPECT_TRUE(f.wrap) << ref.toStdString();
            // The colour is written as alpha, red, green, blue: opaque blue.
            EXPECT_EQ(f.fontColor, QStringLiteral("FF0000FF")) << ref.toStdString();
            for (const QString& side : {f.left, f.right, f.top, f.bottom})
                EXPECT_EQ(side, QStringLiteral("thin")) << ref.toStdString();
            // Only the first cell of each title row has the large font. B1 to J1 and B2 to J2,
            // covered by the merges, keep size 9.
            const double size = ref == "A1" ? 26 : ref == "A2" ? 16 : 9;
            EXPECT_EQ(f.fontSize, size) << ref.toStdString();
            // Columns 3 to 6 are AC, Hz and the two load currents. Blank cells there, such as C14,
            // have the three-decimal format as well, while the limits in columns 8 and 9 stay
            // General.
            const bool inputCell = row >= 5 && col >= 3 && col <= 6;
            EXPECT_EQ(f.numberFormat, inputCell ? QStringLiteral("0.000") : QStringLiteral("General"))
                << ref.toStdString();
        }
}

TEST_F(TestPlanWorkbookTest, ColumnWidthsAndRowHeights)
{
    const XlsxSheet sheet = written(twoLoadPlan());
    // A stored width is the character width plus the cell padding of 5 pixels
    // of 7, truncated to 1/256.
    const auto stored = [](double characters) { return characters + 5.0 / 7.0; };
    // Column 1 holds the step number and column 7 is Item. A width of 6 characters is stored as
    // about 6.714, and the tolerance of 1/256 allows for the truncation.
    for (int col = 1; col <= 10; ++col) {
        const double expected = col == 1 ? 5 : col == 7 ? 12 : 6;
        ASSERT_TRUE(sheet.columnWidths.count(col)) << col;
        EXPECT_NEAR(sheet.columnWidths.at(col), stored(expected), 1.0 / 256) << col;
    }
    EXPECT_DOUBLE_EQ(sheet.rowHeights.at(1), 40);
    EXPECT_DOUBLE_EQ(sheet.rowHeights.at(2), 25);
    // The middle rows of the three-condition step: half of row 10's default 15.
    EXPECT_DOUBLE_EQ(sheet.rowHeights.at(11), 7.5);
    EXPECT_DOUBLE_EQ(sheet.rowHeights.at(12), 7.5);
    // The one-row steps' titles are not merged and wrap in their narrow
    // column: "Set Up Function()" into three lines of 12 points, "STATIC
    // TEST()" into two. The rows under a merged cell whose text needs more
    // grow as well (see MergedCellsAreTallEnoughForTheirText): the header's
    // row 3, the titles of the steps in rows 6 to 16. The rest keep the default.
    EXPECT_DOUBLE_EQ(sheet.rowHeights.at(5), 36);
    EXPECT_DOUBLE_EQ(sheet.rowHeights.at(14), 24);
    // Goes through the stored heights only. Row 4 must have none, since the two short load names
    // fit on one line, and nothing may be stored below the last table row.
    for (const auto& [row, height] : sheet.rowHeights)
        EXPECT_TRUE(row != 4 && row <= 16) << row << " is " << height;
}

// Rows, first and last column of a merge read back ("B6:B7").
struct MergedRange {
    int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
};
// "B6:B7" gives rows 6 to 7 and columns 2 to 2. Text that does not match is reported without
// stopping the test, and its empty captures then yield zeros.
MergedRange mergedRange(const QString& merge)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^([A-Z]+)(\\d+):([A-Z]+)(\\d+)$")).match(merge);
    EXPECT_TRUE(m.hasMatch()) << merge.toStdString();
    // Reads the letters as base 26 digits with A as 1, so "J" is 10 and "AA" is 1 * 26 + 1 = 27.
    const auto column = [](const QString& letters) {
        int col = 0;
        for (const QChar ch : letters)
            col = col * 26 + (ch.unicode() - 'A' + 1);
        return col;
    };
    // The struct lists both rows before both columns, whereas the reference alternates them, hence
    // the captures in the order 2, 4, 1, 3.
    return {m.captured(2).toInt(), m.captured(4).toInt(), column(m.captured(1)), column(m.captured(3))};
}

// A long step title is one cell merged over its step's rows: those rows
// together are as tall as its wrapped lines, so no line is cut off, with two
// rows, with the four rows of a three-condition step, and in the header.
TEST_F(TestPlanWorkbookTest, MergedCellsAreTallEnoughForTheirText)
{
    TestPlanState s = twoLoadPlan();
    // Step 2 covers rows 6 and 7, step 4 rows 10 to 13. Both titles are merged in column B, only 6
    // characters wide, so these notes wrap into many lines.
    s.StepNote[2] = QStringLiteral("full load at low line, after a cold start of thirty minutes");
    s.StepNote[4] = QStringLiteral("ripple and noise at three input voltages, twenty MHz bandwidth");
    const XlsxSheet sheet = written(s);
    const auto heightOf = [&](int row) {
        return sheet.rowHeights.count(row) ? sheet.rowHeights.at(row) : 15.0;  // the sheet's default
    };
    const auto widthOf = [&](int col) { return sheet.columnWidths.at(col) - 5.0 / 7.0; };  // without the padding
    int checked = 0;
    for (const QString& merge : sheet.merges) {
        const MergedRange r = mergedRange(merge);
        const QString ref = cellRef(r.firstRow, r.firstCol);
        // Skips the two title rows, whose heights are fixed and whose fonts are larger than the 9
        // points used below. Blank and numeric cells are skipped because they have no text to
        // wrap.
        if (r.firstRow <= 2 || !sheet.has(ref) || sheet.at(ref).value.isEmpty() || sheet.at(ref).number)
            continue;
        // A merged cell offers its text the sum of its columns and the sum of its rows. E3:F3, for
        // instance, is 6 + 6 = 12 characters wide.
        double width = 0, height = 0;
        for (int col = r.firstCol; col <= r.lastCol; ++col)
            width += widthOf(col);
        for (int row = r.firstRow; row <= r.lastRow; ++row)
            height += heightOf(row);
        const QString text = sheet.at(ref).value;
        const double needed = linesHeight(wrappedLineCount(text, width, 9), 9);
        // The small allowance keeps rounding in the summed row heights from failing an exact fit.
        EXPECT_GE(height + 1e-9, needed) << merge.toStdString() << " \"" << text.toStdString() << "\"";
        ++checked;
    }
    // Guards against a loop that skips everything and passes. The plan has twelve merges with text
    // below row 2: five in the header, the set-up text, four step titles and the two limit labels
    // of the three-condition step.
    EXPECT_GE(checked, 8);
    // The middle rows of the three-condition step keep their halves.
    EXPECT_DOUBLE_EQ(sheet.rowHeights.at(11), 7.5);
    EXPECT_DOUBLE_EQ(sheet.rowHeights.at(12), 7.5);
}

// Four loads: 14 columns, more than a portrait page holds at full size.
TEST_F(TestPlanWorkbookTest, PrintsLandscapeOnA4OnePageWideWithTheHeaderOnEveryPage)
{
    TestPlanState s = twoLoadPlan();
    // Raises only the count and the names; the steps still hold values for two loads. The table is
    // now 2 * 4 + 6 = 14 columns wide, and Item moves from column G to I.
    s.LoadCount = 4;
    s.LoadName[3] = QStringLiteral("+3.3V");
    s.LoadName[4] = QStringLiteral("-12V standby rail");
    s.StepNote[5] = QStringLiteral("no load at all");
    const XlsxSheet sheet = written(s);
    EXPECT_EQ(sheet.page.orientation, QStringLiteral("landscape"));
    // Paper size 9 is A4 in the workbook format.
    EXPECT_EQ(sheet.page.paperSize, 9);
    EXPECT_TRUE(sheet.page.fitToPage);
    EXPECT_EQ(sheet.page.fitToWidth, 1);
    // Zero leaves the number of pages downwards open. Together with a width of 1, the table
    // shrinks to fit across one page and runs on over as many as it needs.
    EXPECT_EQ(sheet.page.fitToHeight, 0);
    EXPECT_EQ(sheet.page.printTitles, QStringLiteral("Sheet1!$3:$4"));

    // Row 4's load names are cells of their own: the long one wraps there and
    // grows its row; a longer note grows its step's row further.
    EXPECT_GE(sheet.rowHeights.at(4), 24);
    EXPECT_GT(sheet.rowHeights.at(14), 24);
    // With four loads the Item column is 6 wide: "Vdc_Max" wraps in it and
    // grows its row.
    EXPECT_EQ(sheet.at("I6").value, QStringLiteral("Vdc_Max"));
    EXPECT_GE(sheet.rowHeights.at(6), 24);
}

TEST_F(TestPlanWorkbookTest, BeforeAnyBuildTheSheetHoldsTheHeaderForNoLoads)
{
    const XlsxSheet sheet = written(TestPlanState{});
    // The model name is empty here, which leaves the blank that separates it from the caption.
    expectText(sheet, "A1", " TEST PLAN");
    expectText(sheet, "A2", "STATION: ATS Test");
    // With no loads the "Output SPEC(V)" caption takes column 5 and Remark column 6.
    expectText(sheet, "E3", "Output SPEC(V)");
    expectText(sheet, "F3", "Remark");
    expectText(sheet, "E4", "Item");
    EXPECT_FALSE(sheet.has("A5"));
    EXPECT_FALSE(sheet.has("G1"));
    const std::set<QString> merges(sheet.merges.begin(), sheet.merges.end());
    // No loads leave 2 * 0 + 6 = 6 columns, A to F. The output condition caption has no columns at
    // all, and the specification caption covers the Item column alone, so neither adds a merge.
    EXPECT_EQ(merges, (std::set<QString>{"A1:F1", "A2:F2", "A3:A4", "B3:B4", "C3:D3"}));
}

struct NameCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* label;
    const char* chosen;
    const char* saved;  // the only file in the folder afterwards
    // True when the name selects the text form, false for a workbook.
    bool text;
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class SaveRuleTest : public TestPlanWorkbookTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SaveRuleTest, ANameEndingInTxtGetsTheTextFormAnXlsNameTheWorkbookAsXlsx)
{
    // The chosen name is settled first and the result passed to the save. "X.XLS" becomes
    // "X.xlsx", while "plan" stays as it is and still receives a workbook. Only a name ending in
    // .txt, in upper, lower or mixed case, gives text: "TXTPLAN" and "X.txt.xlsx" do not.
    const QString target = TestPlanFileName(file(QString::fromLatin1(GetParam().chosen)));
    EXPECT_EQ(target, file(QString::fromLatin1(GetParam().saved)));
    EXPECT_EQ(IsTextFormName(target), GetParam().text);
    ASSERT_TRUE(SaveTestPlanFile(twoLoadPlan(), target));
    EXPECT_TRUE(dialogs.shown.empty());
    // Hidden files are listed too, so a temporary file left behind by the save would show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(GetParam().saved)});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    if (!GetParam().text) {
        EXPECT_TRUE(bytes.startsWith("PK")) << "a zip container";
        EXPECT_EQ(test::readXlsx(target).at("A1").value, QStringLiteral("PSU-2 TEST PLAN"));
        return;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    // Guards the indexes 0 to 4 used below.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QByteArray("\t\tInput\t\tOutput Condition(A)\t\tOutput SPEC(V)\t\t\tRemark"));
    EXPECT_EQ(lines[1], QByteArray("SEQ\tTitle\tACV\tHZ\t+12V\t+5V\tItem\t+12V\t+5V\tRemark"));
    // The text form leaves the set-up step's cells empty; the sentence the workbook shows there
    // does not appear.
    EXPECT_EQ(lines[2], QByteArray("1\tSet Up Function()\t\t\t\t\t\t\t\t"));
    EXPECT_EQ(lines[3], QByteArray("2\tHOLD UP TEST(Full load)\t230\t50\t3\t1.5\tVdc_Max\t12.6\t5.25\t"));
    EXPECT_EQ(lines[4], QByteArray("\t\t\t\t\t\tVdc_Min\t11.4\t4.75\t"));
    EXPECT_TRUE(bytes.endsWith('\n'));
    // Ten columns need nine tabs in each line, however many fields are empty. The final newline
    // makes split() return an empty last element, which is left out.
    for (const QByteArray& line : lines.mid(0, lines.size() - 1))
        EXPECT_EQ(line.count('\t'), 9) << line.constData();
}

INSTANTIATE_TEST_SUITE_P(Names, SaveRuleTest,
                         ::testing::Values(NameCase{"upper_TXT", "X.TXT", "X.TXT", true},
                                           NameCase{"lower_txt", "X.txt", "X.txt", true},
                                           NameCase{"mixed_txt", "X.Txt", "X.Txt", true},
                                           NameCase{"TXT_inside", "TXTPLAN", "TXTPLAN", false},
                                           NameCase{"txt_then_more", "X.txt.xlsx", "X.txt.xlsx", false},
                                           NameCase{"upper_xls", "X.XLS", "X.xlsx", false},
                                           NameCase{"lower_xls", "PSU Test Plan.xls", "PSU Test Plan.xlsx", false},
                                           NameCase{"xlsx", "X.xlsx", "X.xlsx", false},
                                           NameCase{"no_extension", "plan", "plan", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TestPlanWorkbookTest, TabsAndLineBreaksInsideAValueBecomeBlanksInTheTextForm)
{
    TestPlanState s = twoLoadPlan();
    s.StepNote[2] = QStringLiteral("full\tload\nnow");
    ASSERT_TRUE(WriteTestPlanText(s, file(QStringLiteral("p.TXT"))));
    QFile f(file(QStringLiteral("p.TXT")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The tab and the newline in the note each became one blank. The tab after the parenthesis is
    // the real column separator.
    EXPECT_TRUE(f.readAll().contains("HOLD UP TEST(full load now)\t"));
}

TEST_F(TestPlanWorkbookTest, AFileThatCannotBeWrittenGivesAPlainMessageAndNoFile)
{
    // A regular file stands where the target path needs a folder, so neither form can be created
    // beneath it.
    QFile blocker(file(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& name : {QStringLiteral("blocker/plan.xlsx"), QStringLiteral("blocker/plan.TXT")}) {
        dialogs.shown.clear();
        EXPECT_FALSE(SaveTestPlanFile(twoLoadPlan(), file(name)));
        ASSERT_EQ(dialogs.shown.size(), 1u) << name.toStdString();
        EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);
        // The message has to name the full path that could not be written.
        EXPECT_TRUE(dialogs.shown[0].text.contains(file(name))) << dialogs.shown[0].text.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("blocker")});
}

TEST_F(TestPlanWorkbookTest, AFullDiskKeepsTheEarlierFileOfEitherFormAndSaysSo)
{
    for (const QString& name : {QStringLiteral("plan.xlsx"), QStringLiteral("plan.TXT")}) {
        QFile old(file(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the earlier plan");
        old.close();
        dialogs.shown.clear();
        AtomicFile::injectWriteErrorForTesting(ENOSPC);
        const bool saved = SaveTestPlanFile(twoLoadPlan(), file(name));
        // Reset straight after the save and before any check. The setting is global to AtomicFile,
        // and a failing ASSERT would leave the test with it still on, breaking the saves of later
        // tests.
        AtomicFile::injectWriteErrorForTesting(0);
        EXPECT_FALSE(saved);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the earlier plan"));
        old.close();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // This is the system's own text for ENOSPC, so the dialog must pass on the cause of the
        // failure.
        EXPECT_TRUE(dialogs.shown[0].text.contains("No space left on device")) << dialogs.shown[0].text.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"plan.TXT", "plan.xlsx"}));
}

TEST_F(TestPlanWorkbookTest, AnExistingWorkbookIsReplacedWhole)
{
    QFile old(file(QStringLiteral("plan.xlsx")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The filler is not a workbook, so A1 can be read back only if the new content took its place.
    old.write(QByteArray(100000, 'x'));
    old.close();
    const XlsxSheet sheet = written(twoLoadPlan());
    expectText(sheet, "A1", "PSU-2 TEST PLAN");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plan.xlsx")});
}

}  // namespace
