#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvix::test {

// The real executable, run as a user runs it: its own process with this
// process's environment (the test's KORVIX4100_ROOT and D-Bus session).
struct ToolRun {
    int status = -1;  // -1 when it did not end normally
    QString out;
    QString err;
};

QString toolExecutable();

// Runs `korvix4100tools arguments...` with `input` on its standard input
// (closed after it) and waits up to a minute.
ToolRun runTool(const QStringList& arguments, const QByteArray& input = {});

// As runTool, with the tool's file-size limit (RLIMIT_FSIZE) at `bytes`:
// every write of any file beyond that size fails, as on a disk that fills
// up at a chosen point.
ToolRun runToolWithFileSizeLimit(const QStringList& arguments, qint64 bytes);

// What a terminal session shows: the tool under a pseudo-terminal of its
// own (its controlling terminal), each answer typed once a prompt ending in
// ": " appears, and Ctrl+C (SIGINT) sent once the screen shows
// `interruptOn`, when given.
struct TerminalRun {
    int status = -1;
    QByteArray screen;  // everything the tool wrote to the terminal
    bool interrupted = false;
};

TerminalRun runOnTerminal(const QStringList& arguments, const QList<QByteArray>& answers = {},
                          const QByteArray& interruptOn = {});

}  // namespace korvix::test
