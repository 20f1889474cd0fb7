/*
 * Drives the adjust-load command in process against a small test system built on disk for each
 * test. The checks combine the exit status, the printed text and the program's files, read either
 * as raw bytes, to prove nothing was written, or as table rows, to prove what was. Successful
 * exchanges, dry runs and refused calls all go through the fixture's run helper.
 */
#include "ProgramFiles.h"
#include "TestRoot.h"
#include "loadrenum/AdjustLoadCommand.h"
#include "tsdb/TestProgramCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvix::loadrenum {
namespace {

class AdjustLoadCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        // P4 has two steps, four loads and two places per step; the expected counts and the load
        // limit in the tests below follow from these numbers.
        tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("P4"), 2, 4, 2)}, {}});
        // The arguments the tests pass do not name this folder, so the home has to be set before
        // the command runs.
        test::setTestSystemHome(m_home);
    }
    int run(const QStringList& arguments, QString* out = nullptr, QString* err = nullptr)
    {
        return test::runCommand(adjustLoadCommand(), arguments, out, err);
    }
    QString folder() const { return tsdb::ProgramFolder(m_home, QStringLiteral("P4")); }

    // Must stay declared before m_home, whose initializer calls it; members are initialized in
    // declaration order.
    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
};

TEST_F(AdjustLoadCommandTest, DryRunPrintsTheExchangesAndWritesNothing)
{
    // Taken before the run, so the comparison covers the content of the program's folder and not
    // just the table expected to change.
    const auto before = test::folderBytes(folder());
    QString out;
    ASSERT_EQ(run({"--program", "P4", "--old", "1", "--new", "3", "--dry-run"}, &out), 0);
    EXPECT_EQ(test::folderBytes(folder()), before);
    // Step 0 (Define_Name) and two places in each of the two steps.
    EXPECT_TRUE(out.contains(QStringLiteral("step 0: 1 row pair(s) to exchange"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("step 2: 2 row pair(s) to exchange"))) << out.toStdString();
    // The texts encode load, step and place, so L1S2P2 is load 1 in step 2 at place 2, and its
    // partner differs in the load alone.
    EXPECT_TRUE(out.contains(QStringLiteral("load 1 \"I2L1\" = \"L1S2P2\"  <->  load 3 \"I2L3\" = \"L3S2P2\"")))
        << out.toStdString();
}

TEST_F(AdjustLoadCommandTest, WhichLoadChangesAreCountedInDryRunAndRun)
{
    tsdb::ProgramDescription program = test::loadProgram(QStringLiteral("OLP"), 3, 3, 1);
    // One value names the old load and the other the new one, so both directions of the change are
    // covered: 1 becomes 2 in step 2, and 2 becomes 1 in step 3.
    program.parameters.push_back({2, 2, 1, 0, QStringLiteral("Which_Load"), 0, QStringLiteral("1")});
    program.parameters.push_back({3, 2, 1, 0, QStringLiteral("Which_Load"), 0, QStringLiteral("2")});
    tsdb::BuildTestSystem(m_home, {{program}, {}});
    QString out;
    ASSERT_EQ(run({"--program", "OLP", "--old", "1", "--new", "2", "--dry-run"}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("step 2: 1 row pair(s) to exchange\n  page 1, place 1"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("  Which_Load \"1\" to become \"2\"\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("  Which_Load \"2\" to become \"1\"\n"))) << out.toStdString();
    // Four pairs come from step 0 plus one place in each of the three steps; the Which_Load values
    // are counted apart from them.
    EXPECT_TRUE(out.endsWith(QStringLiteral("Dry run, nothing written. Load 1 and load 2 would be exchanged: "
                                            "4 row pair(s) in 4 step(s) and 2 Which_Load value(s).\n")))
        << out.toStdString();
    // Runs on the same files the dry run has just read, so the pair, step and value counts must
    // come out the same.
    ASSERT_EQ(run({"--program", "OLP", "--old", "1", "--new", "2"}, &out), 0);
    EXPECT_TRUE(out.endsWith(QStringLiteral("Exchanged load 1 and load 2: 4 row pair(s) in 4 step(s) and 2 "
                                            "Which_Load value(s); 12 row(s) rewritten.\n")))
        << out.toStdString();
    const auto rows = test::tableRows(tsdb::ProgramFolder(m_home, QStringLiteral("OLP")),
                                      QStringLiteral("4100_Func_DataValue.DB"));
    // The search compares whole rows, so the other columns must also have kept their values, not
    // just the last one changed.
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"2", "2", "1", "0", "Which_Load", "0", "2"}),
              rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"3", "2", "1", "0", "Which_Load", "0", "1"}),
              rows.end());
}

TEST_F(AdjustLoadCommandTest, RunRewritesTheProgram)
{
    ASSERT_EQ(run({"--program", "P4", "--old", "2", "--new", "4"}), 0);
    const auto rows = test::tableRows(folder(), QStringLiteral("4100_Func_DataValue.DB"));
    // After exchanging loads 2 and 4, the name and text of load 4 are expected in a row with 2 in
    // the sixth column.
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"1", "1", "1", "0", "I1L4", "2", "L4S1P1"}),
              rows.end());
}

struct BadCall {
    std::string name;
    QStringList arguments;
    QString inError;
    int status;  // 2 for a usage error
};

// Deriving from the fixture gives every case its own freshly built P4, while the interface
// supplies GetParam.
class AdjustLoadCommandRefusal : public AdjustLoadCommandTest, public testing::WithParamInterface<BadCall> {};

TEST_P(AdjustLoadCommandRefusal, ExitsWithItsStatusAndAMessageAndWritesNothing)
{
    // P4's folder is compared even where the call names another program, so a refusal that touched
    // it would show.
    const auto before = test::folderBytes(folder());
    QString err;
    EXPECT_EQ(run(GetParam().arguments, nullptr, &err), GetParam().status);
    EXPECT_EQ(test::folderBytes(folder()), before);
    EXPECT_TRUE(err.contains(GetParam().inError)) << err.toStdString();
}

// Status 2 goes with command lines wrong in themselves, such as a new load not above the old.
// Status 1 goes with calls refused over the program, such as load 5 when P4 has four. The names
// become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustLoadCommandRefusal,
    testing::Values(BadCall{"notANumber", {"--program", "P4", "--old", "a", "--new", "3"}, "--old", 2},
                    BadCall{"newNotAboveOld", {"--program", "P4", "--old", "3", "--new", "1"}, "greater", 2},
                    BadCall{"noProgram", {"--old", "1", "--new", "3"}, "--program", 2},
                    BadCall{"unknownOption", {"--program", "P4", "--old", "1", "--new", "3", "--bogus"}, "bogus", 2},
                    BadCall{"pathAsProgram", {"--program", "../P4", "--old", "1", "--new", "3"}, "not the name", 1},
                    BadCall{"beyondTotalLoadNo", {"--program", "P4", "--old", "1", "--new", "5"}, "TOTAL_LOAD_NO", 1},
                    BadCall{"unknownProgram", {"--program", "NONE", "--old", "1", "--new", "3"}, "\"NONE\" was not found: there is no folder", 1}),
    [](const testing::TestParamInfo<BadCall>& info) { return info.param.name; });

}  // namespace
}  // namespace korvix::loadrenum
