#include "app/CommandLine.h"

#include "app/Dialogs.h"
#include "app/DisplayText.h"
#include "app/ProgramName.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <exception>

namespace korvix {
namespace {

void writeTo(std::FILE* stream, const QByteArray& text)
{
    std::fputs(text.constData(), stream);
    std::fflush(stream);
}

void writeTo(std::FILE* stream, const QString& text)
{
    writeTo(stream, text.toLocal8Bit());
}

int usageError(const QString& message)
{
    writeTo(stderr, QStringLiteral("%1: %2 (try '%1 --help')\n").arg(ProgramName(), message));
    return CommandLine::kUsageError;
}

}  // namespace

QString CommandLine::helpText(const std::vector<CliCommand>& commands)
{
    QString text = QStringLiteral("Usage: %1 [COMMAND [OPTION]...]\n"
                                  "Without a command, starts the main window.\n\n")
                       .arg(ProgramName());
    if (commands.empty()) {
        text += QStringLiteral("No commands are available in this build.\n");
    } else {
        qsizetype width = 0;
        for (const CliCommand& c : commands)
            width = std::max(width, c.name.size());
        text += QStringLiteral("Commands:\n");
        for (const CliCommand& c : commands)
            text += QStringLiteral("  %1  %2\n").arg(c.name.leftJustified(width), c.summary);
        text += QStringLiteral("\n'%1 COMMAND --help' describes the options of a command.\n")
                    .arg(ProgramName());
    }
    text += QStringLiteral("\nOptions:\n"
                           "  -h, --help     display this help and exit\n"
                           "  -V, --version  output version information and exit\n");
    return text;
}

QString CommandLine::commandHelpText(const QCommandLineParser& parser, const QStringList& arguments)
{
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    const QStringList invoked = QCoreApplication::arguments();
    if (arguments.isEmpty() || invoked.isEmpty())
        return text;
    const QString executable = invoked.first();
    if (text.startsWith(usage) && text.mid(usage.size(), executable.size()) == executable)
        text.replace(usage.size(), executable.size(), arguments.first());
    return text;
}

std::optional<int> CommandLine::parseCommand(QCommandLineParser& parser, const QStringList& arguments,
                                             const QString& who, Positionals positionals, const QString& helpTrailer)
{
    if (!parser.parse(arguments))
        return fail(who, parser.errorText(), kUsageError);
    if (parser.isSet(QStringLiteral("help"))) {
        print(commandHelpText(parser, arguments) + helpTrailer);
        return 0;
    }
    if (positionals == Positionals::Refused && !parser.positionalArguments().isEmpty())
        return fail(who, QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()),
                    kUsageError);
    return std::nullopt;
}

namespace {

// The refusal and the reasons shown before it (a registration that failed,
// a program not found) on one line.
QString withHeldReasons(const QString& message)
{
    const QStringList held = takeHeldErrors();
    return held.isEmpty() ? message : message + QStringLiteral(": ") + held.join(QStringLiteral("; "));
}

// Holds the error messages while a command runs; prints what its refusal
// did not take, however the command ends.
struct HeldErrorsScope {
    HeldErrorsScope() { holdErrorMessages(true); }
    ~HeldErrorsScope() { holdErrorMessages(false); }
    HeldErrorsScope(const HeldErrorsScope&) = delete;
    HeldErrorsScope& operator=(const HeldErrorsScope&) = delete;
};

}  // namespace

int CommandLine::fail(const QString& who, const QString& message, int status)
{
    // One message, one line, whatever the names in it hold.
    writeTo(stderr, QStringLiteral("%1: %2\n").arg(who, oneLine(withHeldReasons(message))));
    return status;
}

int CommandLine::refuse(const QString& who, int status)
{
    const QStringList held = takeHeldErrors();
    return held.isEmpty() ? status : fail(who, held.join(QStringLiteral("; ")), status);
}

void CommandLine::print(const QString& text)
{
    writeTo(stdout, text);
}

void CommandLine::print(const QByteArray& text)
{
    writeTo(stdout, text);
}

namespace {

// The options before the command's name; everything after it belongs to
// the command.
struct TopLevelParser {
    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Display this help and exit.")};
    const QCommandLineOption version{{QLatin1String(kVersionShortOption), QLatin1String(kVersionLongOption)},
                                     QStringLiteral("Output version information and exit.")};

    TopLevelParser()
    {
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
        parser.addOption(help);
        parser.addOption(version);
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The job to run."));
    }

    // The command named after the options (parse() first), nullptr for none.
    const CliCommand* command(const std::vector<CliCommand>& commands) const
    {
        const QStringList rest = parser.positionalArguments();
        if (rest.isEmpty())
            return nullptr;
        const auto found = std::find_if(commands.begin(), commands.end(),
                                        [&](const CliCommand& c) { return c.name == rest.first(); });
        return found == commands.end() ? nullptr : &*found;
    }

    // What the command receives: its own arguments after "<program> <command>".
    QStringList commandArguments(const CliCommand& command) const
    {
        QStringList arguments = parser.positionalArguments().mid(1);
        arguments.prepend(ProgramName() + QLatin1Char(' ') + command.name);
        return arguments;
    }
};

}  // namespace

bool CommandLine::draws(const QStringList& arguments, const std::vector<CliCommand>& commands)
{
    TopLevelParser top;
    if (!top.parser.parse(arguments) || top.parser.isSet(top.help) || top.parser.isSet(top.version))
        return false;
    const CliCommand* command = top.command(commands);
    return command && command->draws && command->draws(top.commandArguments(*command));
}

int CommandLine::run(const QStringList& arguments, const std::vector<CliCommand>& commands)
{
    // Outside the try: a command's exception takes the held reasons too.
    const HeldErrorsScope held;
    try {
        TopLevelParser top;
        if (!top.parser.parse(arguments))
            return usageError(top.parser.errorText());
        if (top.parser.isSet(top.help)) {
            writeTo(stdout, helpText(commands));
            return 0;
        }
        if (top.parser.isSet(top.version)) {
            writeTo(stdout, VersionLine());
            return 0;
        }
        const QStringList rest = top.parser.positionalArguments();
        if (rest.isEmpty())
            return usageError(QStringLiteral("missing command"));
        const CliCommand* command = top.command(commands);
        if (!command)
            return usageError(QStringLiteral("unknown command '%1'").arg(rest.first()));
        return command->run(top.commandArguments(*command));
    } catch (const std::exception& e) {
        writeTo(stderr, QStringLiteral("%1: %2\n").arg(ProgramName(), oneLine(withHeldReasons(QString::fromLocal8Bit(e.what())))));
    } catch (...) {
        writeTo(stderr, QStringLiteral("%1: unexpected error\n").arg(ProgramName()));
    }
    return 1;
}

}  // namespace korvix
