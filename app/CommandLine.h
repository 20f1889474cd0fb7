#pragma once

#include "app/CliCommand.h"

#include <QCommandLineParser>
#include <QStringList>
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
    static QString helpText(const std::vector<CliCommand>& commands);
    // A command's help: QCommandLineParser names the executable's full path
    // in its "Usage:" line; this names "korvix4100tools <command>" instead
    // (`arguments` as the command received them).
    static QString commandHelpText(const QCommandLineParser& parser, const QStringList& arguments);
};

}  // namespace korvix
