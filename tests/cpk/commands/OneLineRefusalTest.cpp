/*
 * Runs the tool as a process of its own and checks that a refusal is a single line on standard
 * error, led by the command's name, with a status other than 0. The parameterised test takes each
 * command through a missing program and an unreadable registry; a separate test covers a text file
 * whose figures overflow.
 */
#include "CpkTestSystem.h"
#include "ToolProcess.h"
#include "app/AppPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::CpkTestSystem;
using test::runTool;
using test::ToolRun;

// A refusal is one line: "<command>: <what> <why>", whatever lower part
// found the reason first (a program that is not there, a registry that
// cannot be read).
struct Refusal {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // The first entry is the command, which the refusal must begin with.
    QStringList arguments;
    bool unreadableRegistry;
    const char* reason;  // what the line holds after "<command>: "
};

// PA and PB exist and NOPE does not, so each refusal has one cause only.
class OneLineRefusal : public testing::TestWithParam<Refusal> {
protected:
    void SetUp() override
    {
        system.addProgram(QStringLiteral("PA"), 1, 2);
        system.addProgram(QStringLiteral("PB"), 1, 2);
        system.build();
    }
    CpkTestSystem system;
};

TEST_P(OneLineRefusal, NamesTheCommandAndTheReasonOnOneLine)
{
    const Refusal& refusal = GetParam();
    if (refusal.unreadableRegistry) {
        // The link cannot be made while a file of that name exists.
        QFile::remove(AppPaths::registryFile());
        // Every read of it fails after it opened, in the tool's process too.
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), AppPaths::registryFile()));
    }
    const ToolRun run = runTool(refusal.arguments);
    EXPECT_NE(run.status, 0) << run.err.toStdString();
    // One line feed in all: a second message from another layer would add one.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(refusal.arguments.first() + QStringLiteral(": "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(refusal.reason))) << run.err.toStdString();
    // The link must still be there: the refused command may not put a new registry in its place.
    if (refusal.unreadableRegistry)
        EXPECT_EQ(QFile::symLinkTarget(AppPaths::registryFile()), QStringLiteral("/proc/self/mem"));
}

// Statistics beyond the range of numbers are refused naming the column.
TEST(CpkCommandRefusal, HugeTextFileColumnIsNamedOnOneLine)
{
    CpkTestSystem system;
    system.addProgram(QStringLiteral("PA"), 1, 2);
    system.build();
    const QString file = QDir(system.home()).filePath(QStringLiteral("huge.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Each value fits a double, whose largest is about 1.8e308, but the square of 1e308 does not.
    // Column a is ordinary, so the message must name big alone.
    out.write("SN,a,big\r\n1,5.0,1e308\r\n2,5.2,-1e308\r\nMax,5.5,1.7e308\r\nMin,4.5,-1.7e308\r\n");
    out.close();
    const ToolRun run = runTool({"cpk", "--text-file", file});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, QStringLiteral("cpk: The values of big are too large for its statistics\n"));
}

// The registry cases name programs that exist, so a missing program cannot be what stops them.
INSTANTIATE_TEST_SUITE_P(
    Commands, OneLineRefusal,
    testing::Values(
        Refusal{"testplanMissingProgram", {"testplan", "--program", "NOPE"}, false, "\"NOPE\" was not found"},
        Refusal{"adjustLoadMissingProgram", {"adjust-load", "--program", "NOPE", "--old", "1", "--new", "2"}, false,
                "\"NOPE\" was not found"},
        Refusal{"combineMissingProgram", {"combine", "--into", "NOPE", "--from", "PA", "--steps", "1"}, false,
                "\"NOPE\" was not found"},
        Refusal{"testplanUnreadableRegistry", {"testplan", "--program", "PA"}, true,
                "Write to REG failed, please login as administrator (Can't read "},
        Refusal{"adjustLoadUnreadableRegistry", {"adjust-load", "--program", "PA", "--old", "1", "--new", "2"}, true,
                "Write to REG failed, please login as administrator (Can't read "},
        Refusal{"combineUnreadableRegistry", {"combine", "--into", "PA", "--from", "PB", "--steps", "1"}, true,
                "Write to REG failed, please login as administrator (Can't read "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
