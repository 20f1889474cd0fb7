#pragma once

#include "app/CliCommand.h"

#include <QCommandLineParser>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvix {

// `korvix4100tools [--help | --version | <command> [options]]`: finds the
// command and runs it. Usage errors print one line on standard error and
// give status 2; help and version go to standard output with status 0.
class CommandLine {
public:
    static constexpr int kUsageError = 2;

    // `arguments` includes the program name first.
    static int run(const QStringList& arguments, const std::vector<CliCommand>& commands);
    // Whether the command these arguments name draws with the window
    // libraries (CliCommand::draws); false for help, version and errors.
    static bool draws(const QStringList& arguments, const std::vector<CliCommand>& commands);
    static QString helpText(const std::vector<CliCommand>& commands);
    // A command's help: QCommandLineParser names the executable's full path
    // in its "Usage:" line; this names "korvix4100tools <command>" instead
    // (`arguments` as the command received them).
    static QString commandHelpText(const QCommandLineParser& parser, const QStringList& arguments);

    // What every command does first with its own parser (which has a "help"
    // option). Returns the command's exit status when it is done, nullopt
    // when it goes on: a parse error is "<who>: <error>" on standard error
    // with kUsageError; --help prints the command's help and `helpTrailer`
    // with 0; unless `positionals` allows them, an argument that is not an
    // option is a usage error too.
    enum class Positionals { Refused, Allowed };
    static std::optional<int> parseCommand(QCommandLineParser& parser, const QStringList& arguments,
                                           const QString& who, Positionals positionals = Positionals::Refused,
                                           const QString& helpTrailer = {});
    // "<who>: <message>" on standard error, with the error messages shown
    // while the command ran after it on the same line; returns `status`.
    static int fail(const QString& who, const QString& message, int status);
    // For a refusal whose reason a lower part has shown: "<who>: <reason>"
    // (nothing when none was shown); returns `status`.
    static int refuse(const QString& who, int status);
    // `text` on standard output at once.
    static void print(const QString& text);
    // Text in UTF-8 (the local encoding) already, printed as it is.
    static void print(const QByteArray& text);
};

}  // namespace korvix
