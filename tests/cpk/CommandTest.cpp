#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "cpk/CpkCommand.h"
#include "cpk/CpkWorkspace.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::CpkTestSystem;

class CpkCommandRun : public testing::Test {
protected:
    void SetUp() override
    {
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PS-1"), 1, 2);
        system.addLog(QStringLiteral("PS-1"), QDate(2010, 1, 5), 1, test::itemColumns(1, 2), 30, [](int r, int c) {
            // Load 2 spreads widely: it fails any limit above 0.2.
            return QVariant(5.0 * (c + 1) + ((r % 5) - 2) * (c == 1 ? 0.3 : 0.05));
        });
        system.build();
        system.cache({QStringLiteral("PS-1")});
    }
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
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CpkCommandRun, UsageErrors)
{
    EXPECT_EQ(run({QStringLiteral("--limit"), QStringLiteral("high")}), 2);
    EXPECT_EQ(run({QStringLiteral("--sample-size"), QStringLiteral("1")}), 2);
    EXPECT_EQ(cpkCommand().run({QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("PS-1")}), 2);
    EXPECT_EQ(cpkCommand().run({QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("PS-1"),
                                QStringLiteral("--from"), QStringLiteral("5.1.2010"), QStringLiteral("--to"),
                                QStringLiteral("2010-01-05")}),
              2);
}

TEST_F(CpkCommandRun, NoLogsIsNoResult)
{
    EXPECT_EQ(cpkCommand().run({QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("PS-1"),
                                QStringLiteral("--from"), QStringLiteral("2011-01-05"), QStringLiteral("--to"),
                                QStringLiteral("2011-01-06")}),
              3);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No Test data, please try again"));
}

TEST(CpkResultText, AlignedWithFailingCpkMarked)
{
    GridModel grid(3, 3, 1, 1);
    grid.setTextAt(0, 1, QStringLiteral("Vo_1_1"));
    grid.setTextAt(0, 2, QStringLiteral("X_1_1"));
    grid.setTextAt(1, 0, QStringLiteral("Cpk"));
    grid.setTextAt(1, 1, QStringLiteral("2.000"));
    grid.setTextAt(1, 2, QStringLiteral("0.500"));
    grid.setRow(1);
    grid.setCol(2);
    grid.setCellBackColor(CpkWorkspace::kFailedBack);
    EXPECT_EQ(CpkResultText(grid), QStringLiteral("     Vo_1_1       X_1_1\n"
                                                  "Cpk   2.000  0.500 FAIL\n"
                                                  "\n"));
}

}  // namespace
}  // namespace korvix
