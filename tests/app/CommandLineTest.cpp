#include "app/CommandLine.h"

#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace korvix {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const QStringList& arguments, const std::vector<CliCommand>& commands)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = CommandLine::run(QStringList{"korvix4100tools"} + arguments, commands);
    Outcome o{status, {}, {}};
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
}

int lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { QCoreApplication::setApplicationName("korvix4100tools"); }

    QStringList received;
    std::vector<CliCommand> commands{
        {"echo", "Repeats its arguments.", [this](const QStringList& a) { received = a; return 3; }},
        {"fail", "Throws.", [](const QStringList&) -> int { throw std::runtime_error("broken"); }},
        {"two", "Throws a text of two lines.",
         [](const QStringList&) -> int { throw std::runtime_error("[Section]\nbroken line"); }},
    };
};

TEST_F(CommandLineTest, HelpListsTheCommands)
{
    for (const QString& flag : {QString("--help"), QString("-h")}) {
        const Outcome o = run({flag}, commands);
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.out.find("Usage: korvix4100tools"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("echo  Repeats its arguments."), std::string::npos) << o.out;
        EXPECT_TRUE(o.err.empty());
    }
}

TEST_F(CommandLineTest, VersionPrintsNameAndVersion)
{
    QCoreApplication::setApplicationVersion("9.8.7");
    const Outcome o = run({"--version"}, commands);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "korvix4100tools 9.8.7\n");
}

TEST_F(CommandLineTest, CommandGetsEverythingAfterItsNameAndGivesTheStatus)
{
    const Outcome o = run({"echo", "--help", "-x", "file.txt"}, commands);
    EXPECT_EQ(o.status, 3);
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received.mid(1), (QStringList{"--help", "-x", "file.txt"}));
}

TEST_F(CommandLineTest, CommandHelpNamesTheProgramAndCommandNotTheExecutablePath)
{
    // The test executable's own path is what QCommandLineParser would print.
    QCommandLineParser parser;
    parser.addPositionalArgument("FILE", "A file.");
    const QString help = CommandLine::commandHelpText(parser, {"korvix4100tools echo", "x"});
    EXPECT_TRUE(help.startsWith("Usage: korvix4100tools echo FILE")) << help.toStdString();
    EXPECT_FALSE(help.contains(QCoreApplication::arguments().first())) << help.toStdString();
}

struct UsageCase {
    const char* name;
    QStringList arguments;
    int status;
    const char* mentions;
};

class CommandLineErrors : public CommandLineTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CommandLineErrors, OneLineOnStandardErrorAndNonZeroStatus)
{
    const Outcome o = run(GetParam().arguments, commands);
    EXPECT_EQ(o.status, GetParam().status);
    EXPECT_EQ(lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find(GetParam().mentions), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrors,
    ::testing::Values(UsageCase{"unknown_command", {"frobnicate"}, CommandLine::kUsageError, "frobnicate"},
                      UsageCase{"unknown_option", {"--frob"}, CommandLine::kUsageError, "frob"},
                      UsageCase{"option_without_command", {"--"}, CommandLine::kUsageError, "missing command"},
                      UsageCase{"command_throws", {"fail"}, 1, "broken"},
                      UsageCase{"command_throws_two_lines", {"two"}, 1, "[Section]; broken line"}),
    [](const auto& info) { return std::string(info.param.name); });

// A command's own parser, as the commands set theirs up.
struct CommandParseCase {
    const char* name;
    QStringList arguments;  // after "korvix4100tools job"
    CommandLine::Positionals positionals;
    std::optional<int> status;
    std::string err;
};

class CommandParse : public ::testing::TestWithParam<CommandParseCase> {};

TEST_P(CommandParse, GoesOnOrEndsWithItsStatus)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(QCommandLineOption("flag", "A flag."));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto status = CommandLine::parseCommand(parser, QStringList{"korvix4100tools job"} + GetParam().arguments,
                                                  "job", GetParam().positionals, "Trailer.\n");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(err, GetParam().err);
    if (status == 0) {
        EXPECT_EQ(out.rfind("Usage: korvix4100tools job", 0), 0u) << out;
        EXPECT_TRUE(out.size() > 10 && out.substr(out.size() - 9) == "Trailer.\n") << out;
    } else {
        EXPECT_TRUE(out.empty()) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandParse,
    ::testing::Values(
        CommandParseCase{"options_go_on", {"--flag"}, CommandLine::Positionals::Refused, std::nullopt, ""},
        CommandParseCase{"help_with_trailer", {"--flag", "--help"}, CommandLine::Positionals::Refused, 0, ""},
        CommandParseCase{"unknown_option", {"--frob"}, CommandLine::Positionals::Refused, CommandLine::kUsageError,
                         "job: Unknown option 'frob'.\n"},
        CommandParseCase{"stray_argument", {"x", "y"}, CommandLine::Positionals::Refused, CommandLine::kUsageError,
                         "job: unexpected argument 'x'\n"},
        CommandParseCase{"own_arguments", {"x", "y"}, CommandLine::Positionals::Allowed, std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineFail, NamesTheCommandAndGivesTheStatus)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CommandLine::fail("korvix4100tools sql", "50% of nothing", 7), 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "korvix4100tools sql: 50% of nothing\n");
}

}  // namespace
}  // namespace korvix
