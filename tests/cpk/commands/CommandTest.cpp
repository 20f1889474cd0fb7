/*
 * Runs the cpk command inside the test process on a small test system and checks its exit status,
 * output and saved files. The statuses seen here are 0 for a passing verdict, 1 for a failing one,
 * 2 for wrong usage, 3 for no result and 4 for a file that cannot be saved. The fixture fills the
 * system first; a test that needs more data adds a log and builds again before it runs the
 * command. Messages land in the scripted dialogs, or on standard error while the dialog seam is
 * null. Two tests near the end check CpkResultText() alone, on grids made by hand.
 */
#include "CpkTestSystem.h"
#include "ProgramFiles.h"
#include "ScriptedDialogs.h"
#include "cpk/commands/CpkCommand.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "app/AppPaths.h"
#include "app/Dialogs.h"
#include "app/MFunction.h"
#include "TestRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::CpkTestSystem;

// Gives each test the program PS-1 with one day's log of two items, the first narrow and the
// second wide. Only the second fails the default limit of 1.33, so a run without further options
// ends with status 1. Many counts and figures below depend on this data.
class CpkCommandRun : public testing::Test {
protected:
    void SetUp() override
    {
        // The loads are one instance shared by the whole process, so what an earlier test changed
        // there would otherwise still hold here.
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PS-1"), 1, 2);
        // (r % 5) - 2 runs from -2 to 2, so the first item takes 4.9 to 5.1 around 5 and the
        // second 9.4 to 10.6 around 10, each of the five values six times in 30 records.
        system.addLog(QStringLiteral("PS-1"), QDate(2010, 1, 5), 1, test::itemColumns(1, 2), 30, [](int r, int c) {
            // Load 2 spreads widely: it fails any limit above 0.2.
            return QVariant(5.0 * (c + 1) + ((r % 5) - 2) * (c == 1 ? 0.3 : 0.05));
        });
        // The order matters: build() follows what was added, and a test that adds a log later
        // calls it again. cache() then supplies the program's rows; PS-2 below goes without that
        // step and ends with status 3.
        system.build();
        system.cache({QStringLiteral("PS-1")});
    }
    // Appends `extra` to a complete, valid set of arguments, so a status 2 from here is due to
    // `extra` alone. The list begins with the command's own name, which the calls of
    // test::runCommand() leave out.
    int run(QStringList extra)
    {
        QStringList arguments{QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("PS-1"),
                              QStringLiteral("--from"), QStringLiteral("2010-01-05"), QStringLiteral("--to"),
                              QStringLiteral("2010-01-05")};
        return cpkCommand().run(arguments + extra);
    }

    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
};

TEST_F(CpkCommandRun, ExitStatusTellsTheVerdict)
{
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(run({QStringLiteral("--limit"), QStringLiteral("0.2")}), 0);
    // A verdict is not a message: neither the failing nor the passing run may open a dialog.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CpkCommandRun, UsageErrors)
{
    EXPECT_EQ(run({QStringLiteral("--limit"), QStringLiteral("high")}), 2);
    // One sample has no spread to judge: the sample standard deviation divides by n - 1, here 0.
    EXPECT_EQ(run({QStringLiteral("--sample-size"), QStringLiteral("1")}), 2);
    // A program without its dates is incomplete.
    EXPECT_EQ(cpkCommand().run({QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("PS-1")}), 2);
    // Dates are read as year-month-day; the form with points is refused, though it names the same
    // day.
    EXPECT_EQ(cpkCommand().run({QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("PS-1"),
                                QStringLiteral("--from"), QStringLiteral("5.1.2010"), QStringLiteral("--to"),
                                QStringLiteral("2010-01-05")}),
              2);
}

TEST_F(CpkCommandRun, NoLogsIsNoResult)
{
    // The arguments are valid but the fixture's only log is from 2010, so the status is 3 and not
    // 2.
    EXPECT_EQ(cpkCommand().run({QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("PS-1"),
                                QStringLiteral("--from"), QStringLiteral("2011-01-05"), QStringLiteral("--to"),
                                QStringLiteral("2011-01-06")}),
              3);
    // Asserted before the text is read, since shown[0] needs an entry.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No Test data, please try again"));
}

// --trend prints the Cpk per period after the grid and saves it as CSV (PDF
// pages: TrendPages in cpk_command_line_tests, through the real executable).
TEST_F(CpkCommandRun, TrendPerWeekPrintedAndSaved)
{
    // Adds a second week with only 3 samples, below the 5 a period needs to show a Cpk. PS-1 is
    // cached already, so build() is enough here.
    system.addLog(QStringLiteral("PS-1"), QDate(2010, 1, 12), 1, test::itemColumns(1, 2), 3,
                  [](int r, int c) { return QVariant(5.0 * (c + 1) + 0.01 * r); });
    system.build();
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("trend.csv"));
    QString out, err;
    EXPECT_EQ(test::runCommand(cpkCommand(),
                               {"--program", "PS-1", "--from", "2010-01-05", "--to", "2010-01-12", "--trend", "week",
                                "--trend-csv", csv},
                               &out, &err),
              1)
        << err.toStdString();
    // The leading line feed makes the title start a line of its own, and a position above 0 means
    // that something was printed before it.
    const qsizetype trend = out.indexOf(QStringLiteral("\nTrend per week (Cpk limit 1.33, fewer than 5 samples show no Cpk)\n"));
    ASSERT_GT(trend, 0) << out.toStdString();
    EXPECT_GT(trend, out.indexOf(QStringLiteral("Cpk Failed"))) << "the grid and its verdict come first";
    // 2010-01-05 is a Tuesday: two weeks, the second with 3 samples only.
    EXPECT_TRUE(out.contains(QStringLiteral("Item      Figure  2010-01-05..2010-01-10  2010-01-11..2010-01-12  Flag")))
        << out.toStdString();
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file ends its lines with CR LF, so splitting at the line feed leaves a "\r" at the end
    // of each line, which the texts compared below include.
    const QList<QByteArray> lines = saved.readAll().split('\n');
    ASSERT_GE(lines.size(), 5);
    // The fields are item, figure, one per week and the flag: 30 samples in the first week, 3 in
    // the second, and no flag.
    EXPECT_EQ(lines[2], QByteArray("Vo_1_1_1,n,30,3,\r"));
    EXPECT_TRUE(lines[3].startsWith("Vo_1_1_2,Cpk,")) << lines[3].toStdString();
    // The last week shows no Cpk, so it flags nothing.
    EXPECT_TRUE(lines[3].endsWith(",,\r")) << lines[3].toStdString();
    // A day is not among the periods --trend takes, and --trend-csv without --trend has nothing to
    // save.
    EXPECT_EQ(run({QStringLiteral("--trend"), QStringLiteral("day")}), 2);
    EXPECT_EQ(run({QStringLiteral("--trend-csv"), csv}), 2);
}

// What a scheduled job sees: the grid on standard output, the verdict as
// the last line and in the exit status.
TEST_F(CpkCommandRun, PrintsTheGridAndTheVerdict)
{
    QString out, err;
    EXPECT_EQ(test::runCommand(cpkCommand(),
                               {"--program", "PS-1", "--from", "2010-01-05", "--to", "2010-01-05", "--sample-size",
                                "20"},
                               &out, &err),
              1);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'));
    // Item names, the 2 load rows, 10 result rows, 20 samples, the verdict
    // and the final line feed.
    ASSERT_EQ(lines.size(), 1 + 2 + 2 + 10 + 20 + 1 + 1) << out.toStdString();
    EXPECT_EQ(lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts), (QStringList{"Vo_1_1_1", "Vo_1_1_2"}));
    EXPECT_EQ(lines[3].split(QLatin1Char(' '), Qt::SkipEmptyParts), (QStringList{"L1", "0.5", "0.5"}));
    // The mark is a word of its own behind the failing figure: label, two figures and one FAIL
    // make 4 parts. Were the first item marked too, there would be 5.
    const QStringList cpk = lines[5].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(cpk.size(), 4) << lines[5].toStdString();
    EXPECT_EQ(cpk[0], QStringLiteral("Cpk"));
    EXPECT_EQ(cpk[3], QStringLiteral("FAIL"));  // only the wide item
    EXPECT_EQ(lines[34].split(QLatin1Char(' '), Qt::SkipEmptyParts).first(), QStringLiteral("20"));
    EXPECT_EQ(lines[35], QStringLiteral("Cpk Failed"));
    // Columns line up: every row as wide as the widest.
    EXPECT_EQ(lines[5].size(), lines[0].size());
}

TEST_F(CpkCommandRun, TextFile)
{
    const QString file = system.home() + QStringLiteral("/cpk1.txt");
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The limits are rows of the file itself. The first column has mean 5.0 and standard deviation
    // 0.4, so its Cpk is 0.5 / 1.2 = 0.417 and fails; the second has 10.05 and 0.05, so 0.45 /
    // 0.15 = 3 and passes.
    text.write("SN,Vo_1_1_1,Vo_1_1_2\r\n1,5.0,10\r\n2,5.4,10.1\r\n3,4.6,10.05\r\nMax,5.5,10.5\r\nMin,4.5,9.5\r\n");
    text.close();
    QString out, err;
    EXPECT_EQ(test::runCommand(cpkCommand(), {"--text-file", file, "--program", "PS-1", "--series"}, &out, &err), 1);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts), (QStringList{"Vo_1_1_1", "Vo_1_1_2"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("Cpk Failed")));
    // Without a text file or a program there is no source to read, which is wrong usage; a file
    // that is named but not there is no result, hence 3 below.
    EXPECT_EQ(cpkCommand().run({QStringLiteral("cpk"), QStringLiteral("--series")}), 2);
    EXPECT_EQ(test::runCommand(cpkCommand(), {"--text-file", file + QStringLiteral(".gone")}, &out, &err), 3);
}

TEST_F(CpkCommandRun, AdjustThenSave)
{
    const QString file = system.home() + QStringLiteral("/adjusted.txt");
    QString out, err;
    // Whether the adjusted samples pass is left open, so both verdicts are accepted here and the
    // checks below tie the printed line to the status that came back.
    const int status = test::runCommand(
        cpkCommand(),
        {"--program", "PS-1", "--from", "2010-01-05", "--to", "2010-01-05", "--adjust", "--all-items", "--save", file},
        &out, &err);
    EXPECT_TRUE(status == 0 || status == 1) << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Adjusted "))) << lines[0].toStdString();
    // The fixture's second item fails, so there must be something to adjust; a count of 0 would
    // mean the option had no effect.
    EXPECT_NE(lines[0], QStringLiteral("Adjusted 0 samples"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Saved ") + file));
    // The verdict line is every column's, and the status follows it.
    EXPECT_TRUE(lines.contains(status == 1 ? QStringLiteral("Cpk Failed") : QStringLiteral("Cpk OK")));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file begins with the grid's empty corner cell, hence the comma before the first item.
    EXPECT_TRUE(saved.readAll().startsWith(",Vo_1_1_1,Vo_1_1_2,"));
}

TEST_F(CpkCommandRun, SaveAndAdjustUsageErrors)
{
    // --all-items is refused without --adjust, though the rest of the arguments are valid.
    EXPECT_EQ(run({QStringLiteral("--all-items")}), 2);
    EXPECT_EQ(run({QStringLiteral("--formulas")}), 2);
    // A name without an extension is refused as wrong usage, whereas a path in a folder that is
    // not there fails in the writing and gives 4, ahead of the 1 this data's verdict would give.
    EXPECT_EQ(run({QStringLiteral("--save"), QStringLiteral("result")}), 2);
    EXPECT_EQ(run({QStringLiteral("--save"), system.home() + QStringLiteral("/none/r.txt")}), 4);
}

TEST_F(CpkCommandRun, MessagesGoToStandardError)
{
    // With no seam set the messages go to standard error instead of into `dialogs`.
    DialogSeam* previous = setDialogSeam(nullptr);
    QString out, err;
    const int status = test::runCommand(
        cpkCommand(), {"--program", "PS-1", "--from", "2011-01-05", "--to", "2011-01-06"}, &out, &err);
    // Put back before the checks, so that no failing check can leave the seam null for later
    // tests.
    setDialogSeam(previous);
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("No Test data, please try again"))) << err.toStdString();
}

// A blank sample of the second item: the first item's column is printed,
// the fault's message names where the blank is, and the status is not 0.
TEST_F(CpkCommandRun, FaultPrintsTheColumnsComputedBeforeIt)
{
    // Row 4 counts from 0, so the message below calls it record 5. The range asked for is this day
    // alone, which keeps the fixture's 30 records out of the counts.
    system.addLog(QStringLiteral("PS-1"), QDate(2010, 1, 6), 1, test::itemColumns(1, 2), 12,
                  [](int r, int c) { return c == 1 && r == 4 ? QVariant() : QVariant(5.0 * (c + 1) + r * 0.01); });
    system.build();
    DialogSeam* previous = setDialogSeam(nullptr);
    QString out, err;
    const int status = test::runCommand(
        cpkCommand(), {"--program", "PS-1", "--from", "2010-01-06", "--to", "2010-01-06"}, &out, &err);
    setDialogSeam(previous);
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(err.contains(QStringLiteral("Type mismatch: \"\" is not a number in PS-1_20100106_1.db, record 5, "
                                            "item Vo_1_1_2")))
        << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'));
    // Item name, the 2 load rows, 10 result rows, 12 samples and the final line feed.
    ASSERT_EQ(lines.size(), 1 + 2 + 2 + 10 + 12 + 1) << out.toStdString();
    EXPECT_EQ(lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts), QStringList{"Vo_1_1_1"});
    EXPECT_EQ(lines[26].split(QLatin1Char(' '), Qt::SkipEmptyParts), (QStringList{"12", "5.11"}));

    // In a machine form the same columns, with their figures, and nothing else.
    previous = setDialogSeam(nullptr);
    const int jsonStatus = test::runCommand(
        cpkCommand(), {"--program", "PS-1", "--from", "2010-01-06", "--to", "2010-01-06", "--format", "json"}, &out, &err);
    setDialogSeam(previous);
    EXPECT_EQ(jsonStatus, 3);
    QJsonParseError parse{};
    // The text is parsed as one document, so a message or a verdict line mixed into standard
    // output would show as a parse error.
    const QJsonArray items = QJsonDocument::fromJson(out.toUtf8(), &parse).object().value("items").toArray();
    ASSERT_EQ(parse.error, QJsonParseError::NoError) << out.toStdString();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toObject().value("item").toString(), QStringLiteral("Vo_1_1_1"));
    EXPECT_EQ(items[0].toObject().value("samples").toArray().size(), 12);
}

TEST_F(CpkCommandRun, ProgramNameInAnotherCase)
{
    QString out, err;
    // The program is stored as PS-1; names are matched whatever their case.
    EXPECT_EQ(test::runCommand(cpkCommand(), {"--program", "ps-1", "--from", "2010-01-05", "--to", "2010-01-05"},
                               &out, &err),
              1)
        << err.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("Cpk Failed\n"))) << out.toStdString();
}

TEST_F(CpkCommandRun, ProgramWithoutCachedRowsIsNoResult)
{
    // PS-2 has a log but its rows were never cached, so the run stops with a message that names
    // the program.
    system.addLog(QStringLiteral("PS-2"), QDate(2010, 1, 5), 1, test::itemColumns(1, 2), 5,
                  [](int r, int c) { return QVariant(5.0 * (c + 1) + r * 0.01); });
    system.build();
    EXPECT_EQ(cpkCommand().run({QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("PS-2"),
                                QStringLiteral("--from"), QStringLiteral("2010-01-05"), QStringLiteral("--to"),
                                QStringLiteral("2010-01-05")}),
              3);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("no rows of the test program PS-2")));
}

// A Cpk just above the limit that shows as "1.330": the grid passes it, and
// so do the verdict line and the exit status after --adjust.
TEST_F(CpkCommandRun, AdjustVerdictJudgesTheCpkAsTheGridDoes)
{
    // Samples 0 and 1, upper limit only: Cpk = (3.3218 - 0.5) / (3 * 0.70711) = 1.33021.
    const QString file = system.home() + QStringLiteral("/edge.txt");
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The "-" leaves out the lower limit, so only the upper one counts.
    text.write("SN,a\r\n1,0\r\n2,1\r\nMax,3.3218\r\nMin,-\r\n");
    text.close();
    QString out, err;
    EXPECT_EQ(test::runCommand(cpkCommand(), {"--text-file", file}, &out, &err), 0) << out.toStdString();
    ASSERT_TRUE(out.contains(QStringLiteral("1.330"))) << out.toStdString();
    // Judged by its rounded text, 1.330 is not above 1.33 and would fail; the verdict has to come
    // from the unrounded 1.33021.
    EXPECT_EQ(test::runCommand(cpkCommand(), {"--text-file", file, "--adjust"}, &out, &err), 0)
        << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.split(QLatin1Char('\n')).contains(QStringLiteral("Cpk OK"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("FAIL"))) << out.toStdString();
}

// Reading a text file needs no test-system home and no QA database: the
// run creates no database and registers no data source.
TEST(CpkCommandTextFile, WithoutAHomeCreatesAndRegistersNothing)
{
    test::ScopedTestRoot root;
    const QString file = root.makeFolder(QStringLiteral("files")) + QStringLiteral("/cpk1.txt");
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Passes narrowly: mean 5.1 and standard deviation 0.1 give 0.4 / 0.3 = 1.333 against the
    // upper limit.
    text.write("SN,a\r\n1,5.0\r\n2,5.2\r\n3,5.1\r\nMax,5.5\r\nMin,4.5\r\n");
    text.close();
    // The precondition of the test: with a home set, the checks below would prove nothing about a
    // run without one.
    ASSERT_TRUE(GetTestSystemHome().isEmpty());
    QString out, err;
    EXPECT_EQ(test::runCommand(cpkCommand(), {"--text-file", file}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Cpk OK"))) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(AppPaths::qaDatabaseFile())) << AppPaths::qaDatabaseFile().toStdString();
    QFile registry(AppPaths::registryFile());
    // A registry file that is not there counts as empty, since then nothing was registered either.
    const QByteArray registered = registry.open(QIODevice::ReadOnly) ? registry.readAll() : QByteArray();
    EXPECT_FALSE(registered.contains("Database")) << registered.toStdString();
    EXPECT_FALSE(registered.contains("QAData")) << registered.toStdString();
}

TEST(CpkResultText, AlignedWithFailingCpkMarked)
{
    GridModel grid(3, 3, 1, 1);
    grid.setTextAt(0, 1, QStringLiteral("Vo_1_1"));
    grid.setTextAt(0, 2, QStringLiteral("X_1_1"));
    grid.setTextAt(1, 0, QStringLiteral("Cpk"));
    grid.setTextAt(1, 1, QStringLiteral("2.000"));
    grid.setTextAt(1, 2, QStringLiteral("0.500"));
    // Row and column select the cell that the next call colours. The mark comes from this colour
    // and not from the figure 0.500.
    grid.setRow(1);
    grid.setCol(2);
    grid.setCellBackColor(CpkWorkspace::kFailedBack);
    // Columns are aligned right with two spaces between them: the widths are 3 for "Cpk", 6 for
    // "Vo_1_1" and 10 for "0.500 FAIL". The empty third row becomes a bare line feed, without
    // padding.
    EXPECT_EQ(CpkResultText(grid), QByteArray("     Vo_1_1       X_1_1\n"
                                              "Cpk   2.000  0.500 FAIL\n"
                                              "\n"));
}

// Texts beyond ASCII (a load's or an item's name) are printed in UTF-8 and
// padded by their characters, not by their bytes.
TEST(CpkResultText, PadsByCharactersAndPrintsUtf8)
{
    GridModel grid(2, 2, 1, 1);
    grid.setTextAt(0, 1, QStringLiteral(u"\u00b5s"));
    grid.setTextAt(1, 0, QStringLiteral(u"\u03a9"));
    grid.setTextAt(1, 1, QStringLiteral("1.5"));
    // "1.5" makes the second column 3 wide, so the two characters of the name get one space more.
    // Counted in bytes the name is already 3 long and would get none.
    EXPECT_EQ(CpkResultText(grid), QStringLiteral(u"    \u00b5s\n\u03a9  1.5\n").toUtf8());
}

// The machine forms: the grid and every item's figures, nothing else on
// standard output; the exit status still tells the verdict.
TEST_F(CpkCommandRun, PrintsTheGridAndTheFiguresAsJsonOrCsv)
{
    const QStringList args{"--program", "PS-1", "--from", "2010-01-05", "--to", "2010-01-05"};
    QString out, err;
    ASSERT_EQ(test::runCommand(cpkCommand(), args + QStringList{"--format", "json"}, &out, &err), 1) << err.toStdString();
    QJsonParseError parse{};
    const QJsonObject doc = QJsonDocument::fromJson(out.toUtf8(), &parse).object();
    ASSERT_EQ(parse.error, QJsonParseError::NoError) << out.toStdString();
    EXPECT_EQ(doc.value("verdict").toString(), QStringLiteral("Cpk Failed"));
    const QJsonArray items = doc.value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    const QJsonArray grid = doc.value("grid").toArray();
    qsizetype cpkRow = 0;
    // Finds the row by its label, so the test does not depend on how many rows stand above it; the
    // assertion after the loop catches a grid without one.
    while (cpkRow < grid.size() && grid[cpkRow].toArray()[0].toString() != QLatin1String("Cpk"))
        ++cpkRow;
    ASSERT_LT(cpkRow, grid.size());
    for (const QJsonValue& item : items) {
        const QJsonObject o = item.toObject();
        // `column` is the item's index in the grid's rows, which ties its figures to its cells.
        const int column = o.value("column").toInt();
        EXPECT_EQ(grid[0].toArray()[column].toString(), o.value("item").toString());
        // The grid's Cpk cell shows Ppk to three decimals.
        const double ppk = o.value("figures").toObject().value("ppk").toDouble();
        EXPECT_EQ(grid[cpkRow].toArray()[column].toString(), QString::number(ppk, 'f', 3));
        // The limit itself does not pass: a figure of exactly 1.33 counts as failed.
        EXPECT_EQ(o.value("failed").toBool(), !(ppk > 1.33));
    }
    EXPECT_EQ(doc.value("screening").toArray().size(), 2);

    ASSERT_EQ(test::runCommand(cpkCommand(), args + QStringList{"--format", "csv"}, &out, &err), 1);
    const QStringList lines = out.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("# grid"));
    // The sections are told apart by their "# " lines; the figures come after the grid, with their
    // column names on the next line.
    const qsizetype figures = lines.indexOf(QStringLiteral("# figures"));
    ASSERT_GT(figures, 0) << out.toStdString();
    EXPECT_TRUE(lines.value(figures + 1).startsWith(QStringLiteral("item,column,failed,n,mean,")));
    EXPECT_FALSE(out.contains(QStringLiteral("Cpk Failed")));

    // A higher confidence level widens the bounds.
    const auto lowerBound = [&](const char* level) {
        QString json;
        EXPECT_EQ(test::runCommand(cpkCommand(), args + QStringList{"--format", "json", "--confidence", level}, &json), 1);
        const QJsonObject first = QJsonDocument::fromJson(json.toUtf8()).object().value("items").toArray()[0].toObject();
        return first.value("figures").toObject().value("ppk_lower").toDouble();
    };
    EXPECT_LT(lowerBound("0.99"), lowerBound("0.9"));
}

TEST_F(CpkCommandRun, MachineFormsAndTheReportRefuseWrongUse)
{
    // The confidence is a fraction such as 0.99, so 95 is refused like a word is. Each list is
    // added to valid arguments, and nothing may reach standard output.
    for (const QStringList& wrong : {QStringList{"--format", "xml"}, QStringList{"--report", "r.txt"},
                                     QStringList{"--all-items"}, QStringList{"--confidence", "95"},
                                     QStringList{"--confidence", "high"}}) {
        QString out, err;
        EXPECT_EQ(test::runCommand(cpkCommand(), QStringList{"--program", "PS-1", "--from", "2010-01-05", "--to",
                                                              "2010-01-05"} + wrong, &out, &err),
                  2)
            << wrong.join(' ').toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
}

}  // namespace
}  // namespace korvix
