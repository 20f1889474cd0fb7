#include "app/CommandLine.h"

#include "app/Dialogs.h"
#include "app/DisplayText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <exception>

namespace korvix {
namespace {

void writeTo(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString programName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("korvix4100tools") : name;
}

int usageError(const QString& message)
{
    writeTo(stderr, QStringLiteral("%1: %2 (try '%1 --help')\n").arg(programName(), message));
    return CommandLine::kUsageError;
}

}  // namespace

QString CommandLine::helpText(const std::vector<CliCommand>& commands)
{
    QString text = QStringLiteral("Usage: %1 [COMMAND [OPTION]...]\n"
                                  "Without a command, starts the main window.\n\n")
                       .arg(programName());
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
                    .arg(programName());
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

int CommandLine::run(const QStringList& arguments, const std::vector<CliCommand>& commands)
{
    // Outside the try: a command's exception takes the held reasons too.
    const HeldErrorsScope held;
    try {
        QCommandLineParser parser;
        // Everything after the command name belongs to the command.
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
        const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("Display this help and exit."));
        const QCommandLineOption version({QStringLiteral("V"), QStringLiteral("version")},
                                         QStringLiteral("Output version information and exit."));
        parser.addOption(help);
        parser.addOption(version);
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The job to run."));
        if (!parser.parse(arguments))
            return usageError(parser.errorText());
        if (parser.isSet(help)) {
            writeTo(stdout, helpText(commands));
            return 0;
        }
        if (parser.isSet(version)) {
            writeTo(stdout, QStringLiteral("%1 %2\n").arg(programName(),
                                                       QCoreApplication::applicationVersion()));
            return 0;
        }
        const QStringList rest = parser.positionalArguments();
        if (rest.isEmpty())
            return usageError(QStringLiteral("missing command"));
        const auto command = std::find_if(commands.begin(), commands.end(),
                                          [&](const CliCommand& c) { return c.name == rest.first(); });
        if (command == commands.end())
            return usageError(QStringLiteral("unknown command '%1'").arg(rest.first()));
        QStringList commandArguments = rest.mid(1);
        commandArguments.prepend(programName() + QLatin1Char(' ') + command->name);
        return command->run(commandArguments);
    } catch (const std::exception& e) {
        writeTo(stderr, QStringLiteral("%1: %2\n").arg(programName(), oneLine(withHeldReasons(QString::fromLocal8Bit(e.what())))));
    } catch (...) {
        writeTo(stderr, QStringLiteral("%1: unexpected error\n").arg(programName()));
    }
    return 1;
}

}  // namespace korvix
