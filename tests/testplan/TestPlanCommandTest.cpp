/*
 * Runs the test plan command in-process against a small test system built on disk for each test,
 * then checks its exit status, its output and error texts and the files it saves. The fixture
 * writes three programs, one that builds and two that must fail, and points the command at them
 * before a test body starts. Successful calls are checked for table layout, saved formats and
 * absence of waits, while a parameter table covers the calls that must be refused.
 */
#include "ProgramFiles.h"
#include "TestPrograms.h"
#include "TestRoot.h"
#include "XlsxReadBack.h"

#include "app/MFunction.h"
#include "testplan/TestPlanCommand.h"
#include "testplan/TestPlanFiles.h"
#include "testplan/TestPlanWorkbookWriter.h"
#include "tsdb/TestProgramCatalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace korvix;
using korvix::test::TestProgram;

namespace {

class TestPlanCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The command saves workbooks through a writer supplied as a function pointer, so it is
        // set before any test can pass --save.
        testplan::setTestPlanWorkbookWriter(&testplan::WriteTestPlanWorkbook);
        TestProgram good(QStringLiteral("GOOD"), QStringLiteral("PSU-2"), {QStringLiteral("+12V"), QStringLiteral("+5V")});
        // Each list holds one entry per output, in the order the outputs were declared: +12V gets
        // 3, 12.6 and 11.4, while +5V gets 1.5, 5.25 and 4.75.
        good.generic(QStringLiteral("HOLD UP TEST"), QStringLiteral("Full load"), "50", {"3", "1.5"}, {"12.6", "5.25"},
                     {"11.4", "4.75"}, "230");
        // BAD has a step with only its Fin row, so the build stops at a missing parameter row;
        // EMPTY exists but has no step at all.
        TestProgram bad(QStringLiteral("BAD"), QStringLiteral("M"), {QStringLiteral("+12V")});
        bad.step(QStringLiteral("HOLD UP TEST")).row(QStringLiteral("Fin"), QStringLiteral("50"));
        TestProgram empty(QStringLiteral("EMPTY"), QStringLiteral("M"), {QStringLiteral("+12V")});
        tsdb::BuildTestSystem(home, {{good, bad, empty}, {}});
        test::setTestSystemHome(home);
    }
    struct Run {
        // Starts as a value no test expects, so an unset status cannot pass for success.
        int status = -1;
        QString out, err;
    };
    Run run(const QStringList& arguments)
    {
        Run r;
        r.status = test::runCommand(testplan::testPlanCommand(), arguments, &r.out, &r.err);
        return r;
    }
    QString out(const QString& name) const { return QDir(root.path()).filePath(name); }

    test::ScopedTestRoot root;
    // Must stay declared after root, because members are initialised in declaration order and this
    // one calls root.
    QString home = root.makeFolder(QStringLiteral("home"));
};

TEST_F(TestPlanCommandTest, PrintsTheTableAsAlignedText)
{
    // Naming the program and giving its folder are two routes to the same table, so both runs must
    // meet the same expectations.
    for (const QStringList& source :
         {QStringList{"--program", "GOOD"}, QStringList{"--folder", tsdb::ProgramFolder(home, QStringLiteral("GOOD"))}}) {
        const Run r = run(source);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        // Stops the test before lines[5] is read from output that is too short.
        ASSERT_GE(lines.size(), 6) << r.out.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Model: PSU-2"));
        EXPECT_TRUE(lines[3].startsWith(QStringLiteral("SEQ  Title"))) << lines[3].toStdString();
        EXPECT_TRUE(lines[4].startsWith(QStringLiteral("1    HOLD UP TEST(Full load)  230    50  3"))) << lines[4].toStdString();
        EXPECT_EQ(lines[4].indexOf(QStringLiteral("50")), lines[3].indexOf(QStringLiteral("HZ")));
        // Every column starts where its header does.
        EXPECT_EQ(lines[4].indexOf(QStringLiteral("Vdc_Max")), lines[3].indexOf(QStringLiteral("Item")));
        EXPECT_EQ(lines[5].indexOf(QStringLiteral("Vdc_Min")), lines[3].indexOf(QStringLiteral("Item")));
        // The header names +12V more than once, and the last one heads the column holding the 12.6
        // limit.
        EXPECT_EQ(lines[4].indexOf(QStringLiteral("12.6")), lines[3].lastIndexOf(QStringLiteral("+12V")));
        EXPECT_EQ(lines[2].indexOf(QStringLiteral("Remark")), lines[3].lastIndexOf(QStringLiteral("Remark")));
    }
}

TEST_F(TestPlanCommandTest, SavesTheWorkbookOrTheTextFormByName)
{
    const Run workbook = run({"--program", "GOOD", "--save", out("plan.xlsx")});
    ASSERT_EQ(workbook.status, 0) << workbook.err.toStdString();
    const test::XlsxSheet sheet = test::readXlsx(out("plan.xlsx"));
    EXPECT_EQ(sheet.at("A1").value, QStringLiteral("PSU-2 TEST PLAN"));
    EXPECT_EQ(sheet.at("G5").value, QStringLiteral("Vdc_Max"));

    // Any case of ".txt" gives the text form.
    for (const char* name : {"plan.TXT", "plan.txt"}) {
        const Run text = run({"--program", "GOOD", "--save", out(name)});
        ASSERT_EQ(text.status, 0) << text.err.toStdString();
        // The file closes at the end of each pass, so the next save meets no open handle even
        // where both names mean the same file.
        QFile f(out(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith("\t\tInput\t")) << name;
    }

    // An ".xls" name is saved as ".xlsx", and the output says so.
    const Run xls = run({"--program", "GOOD", "--save", out("old.XLS")});
    ASSERT_EQ(xls.status, 0) << xls.err.toStdString();
    EXPECT_FALSE(QFile::exists(out("old.XLS")));
    EXPECT_EQ(test::readXlsx(out("old.xlsx")).at("A1").value, QStringLiteral("PSU-2 TEST PLAN"));
    EXPECT_TRUE(xls.out.contains(out("old.xlsx"))) << xls.out.toStdString();
}

// No one watches a command: building, printing and saving make no pause.
TEST_F(TestPlanCommandTest, PrintsAndSavesWithoutPausing)
{
    for (const QStringList& arguments : {QStringList{"--program", "GOOD"},
                                         QStringList{"--program", "GOOD", "--save", out("paused.xlsx")}}) {
        // The counter keeps running across calls, so only its change during this run matters.
        const std::uint64_t before = WaitsMade();
        const Run r = run(arguments);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(WaitsMade(), before) << arguments.join(' ').toStdString();
    }
}

struct Refusal {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    QStringList arguments;
    // 2 means the arguments themselves are wrong; 1 means they were accepted but the work failed.
    int status;
    const char* inError;
};

class TestPlanCommandRefusal : public TestPlanCommandTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TestPlanCommandRefusal, ExitsNonZeroWithOneMessage)
{
    QStringList arguments = GetParam().arguments;
    // The root folder is only known at run time, so "@home" in the table becomes the root path, a
    // slash and "home".
    for (QString& a : arguments)
        a.replace(QStringLiteral("@"), root.path() + QLatin1Char('/'));
    const Run r = run(arguments);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(GetParam().inError))) << r.err.toStdString();
    // A refused call must leave standard output empty, so a partial table is never mistaken for a
    // result.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, TestPlanCommandRefusal,
    ::testing::Values(Refusal{"no_source", {}, 2, "either --program"},
                      Refusal{"two_sources", {"--program", "GOOD", "--folder", "@home"}, 2, "either --program"},
                      Refusal{"stray_argument", {"--program", "GOOD", "extra"}, 2, "unexpected argument"},
                      Refusal{"unknown_option", {"--program", "GOOD", "--colour"}, 2, "colour"},
                      Refusal{"not_a_folder", {"--folder", "@nowhere"}, 1, "is not a folder"},
                      Refusal{"path_as_name", {"--program", "../GOOD"}, 1, "not the name of a test program"},
                      Refusal{"unknown_program", {"--program", "NOPE"}, 1, "\"NOPE\" was not found: there is no folder"},
                      Refusal{"failing_build", {"--program", "BAD"}, 1, "needs parameter row"},
                      Refusal{"no_steps", {"--program", "EMPTY"}, 1, "has no steps"},
                      Refusal{"unwritable_file", {"--program", "GOOD", "--save", "@home/Database/Tpsdb/GOOD/Test_Step.DB/x.xlsx"},
                              1, "Cannot write"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
