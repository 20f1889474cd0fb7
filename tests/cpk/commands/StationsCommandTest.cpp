#include "QaCommandFiles.h"
#include "TestRoot.h"
#include "ToolProcess.h"

#include <QFile>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::runTool;
using test::ToolRun;

std::vector<QStringList> stationRows()
{
    return test::qaRows(QStringLiteral("SELECT IP, StationName, Password FROM TestInfor ORDER BY rowid"));
}

class StationsCommand : public testing::Test {
protected:
    test::ScopedTestRoot root;
};

TEST_F(StationsCommand, AddedStationsAreListedAsTheWindowListsThem)
{
    EXPECT_EQ(runTool({"stations", "list"}).out, QString());
    for (const QStringList& station : {QStringList{"192.168.10.21", "ATS-01"}, QStringList{"ats-02", "Bay 4"},
                                       QStringList{"[fe80::1]:4450", "v6"}}) {
        const ToolRun add = runTool({"stations", "add", station[0], "--label", station[1]});
        EXPECT_EQ(add.status, 0) << add.err.toStdString();
    }
    const ToolRun list = runTool({"stations", "list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, QStringLiteral("[ATS-01]192.168.10.21\n[Bay 4]ats-02\n[v6][fe80::1]:4450\n"));
    EXPECT_EQ(stationRows(), (std::vector<QStringList>{{"192.168.10.21", "ATS-01", "<null>"},
                                                       {"ats-02", "Bay 4", "<null>"},
                                                       {"[fe80::1]:4450", "v6", "<null>"}}));
}

struct Refusal {
    const char* name;
    QStringList arguments;
    const char* message;
};

class StationsRefusal : public testing::TestWithParam<Refusal> {
protected:
    test::ScopedTestRoot root;
};

// A refused action names its cause in one line and leaves the list as it was.
TEST_P(StationsRefusal, ChangesNothing)
{
    ASSERT_EQ(runTool({"stations", "add", "ats-02", "--label", "ATS-02"}).status, 0);
    const QByteArray before = test::qaFileBytes();
    const ToolRun run = runTool(QStringList{"stations"} + GetParam().arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("stations: ") + QString::fromUtf8(GetParam().message) + '\n');
    EXPECT_EQ(test::qaFileBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StationsRefusal,
    testing::Values(
        Refusal{"ListedAlreadyInOtherCase", {"add", "ATS-02", "--label", "x"}, "the station ats-02 is listed already"},
        Refusal{"NotAnAddress", {"add", "ats 03", "--label", "x"},
                "\"ats 03\" is not a computer name or an IP address"},
        Refusal{"BracketInLabel", {"add", "ats-03", "--label", "a]b"},
                "the label \"a]b\" holds a \"]\", which would become part of the address"},
        Refusal{"RemoveUnlisted", {"remove", "ats-03"}, "the station ats-03 is not listed"},
        Refusal{"PasswordOfUnlisted", {"set-password", "ats-03", "--password-stdin"},
                "the station ats-03 is not listed (add it first)"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The station's password goes with it: while the Secret Service cannot be
// reached, remove keeps the station rather than leave its password behind.
TEST_F(StationsCommand, RemoveWithoutTheSecretServiceKeepsTheStation)
{
    ASSERT_EQ(runTool({"stations", "add", "ats-02", "--label", "ATS-02"}).status, 0);
    const QByteArray before = test::qaFileBytes();
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root.path()) + "/no-bus");
    qunsetenv("DISPLAY");
    const ToolRun run = runTool({"stations", "remove", "ATS-02"});
    bus.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS") : qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (!display.isNull())
        qputenv("DISPLAY", display);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("stations: The Secret Service could not be asked")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("; the station ats-02 was not removed\n"))) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(test::qaFileBytes(), before);
    EXPECT_EQ(runTool({"stations", "list"}).out, QStringLiteral("[ATS-02]ats-02\n"));
}

struct UsageCase {
    const char* name;
    QStringList arguments;
};

class StationsUsage : public testing::TestWithParam<UsageCase> {
protected:
    test::ScopedTestRoot root;
};

TEST_P(StationsUsage, IsAUsageError)
{
    const ToolRun run = runTool(QStringList{"stations"} + GetParam().arguments);
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("stations: "))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StationsUsage,
    testing::Values(UsageCase{"NoAction", {}}, UsageCase{"UnknownAction", {"rename", "a"}},
                    UsageCase{"AddWithoutLabel", {"add", "ats-02"}},
                    UsageCase{"AddWithoutAddress", {"add", "--label", "x"}},
                    UsageCase{"LabelOnList", {"list", "--label", "x"}},
                    UsageCase{"TwoAddresses", {"remove", "a", "b"}},
                    UsageCase{"StdinOnRemove", {"remove", "a", "--password-stdin"}},
                    // A password never goes on the command line.
                    UsageCase{"PasswordAsOption", {"set-password", "ats-02", "--password", "secret"}},
                    UsageCase{"PasswordAsArgument", {"set-password", "ats-02", "secret"}}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
