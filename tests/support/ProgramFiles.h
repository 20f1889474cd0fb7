#pragma once

#include "app/CliCommand.h"
#include "tsdb/AtomicRewrite.h"
#include "tsdb/TestSystemBuilder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvix::test {

// Every file of a folder (not recursive) with its bytes, to prove that a
// refused or failed run changed nothing.
std::map<QString, QByteArray> folderBytes(const QString& folder);

// The folders in a folder, hidden ones too (what a rewrite may leave beside the tables).
QStringList subfolders(const QString& folder);

// The rows of one table of a program folder, read directly through pxlib.
std::vector<std::vector<std::string>> tableRows(const QString& programFolder, const QString& table);

// Makes the test system's home known (win.ini below the test root).
void setTestSystemHome(const QString& home);

// Runs `run` with standard output (and, when `errors` is given, standard
// error) going to files, and returns what it printed there.
QString capturedOutput(const std::function<int()>& run, int* status, QString* errors = nullptr);

// Runs a headless command with `arguments` (without the program name);
// returns its status, its standard output in `out` and its error output in `err`.
int runCommand(const CliCommand& command, const QStringList& arguments, QString* out = nullptr, QString* err = nullptr);

// Throws from the atomic rewrite at `stage` for the table file named `table`
// (any table when empty) while the object lives.
class ScopedRewriteFailure {
public:
    ScopedRewriteFailure(tsdb::AtomicRewrite::Stage stage, std::string table = {});
    ~ScopedRewriteFailure();
    ScopedRewriteFailure(const ScopedRewriteFailure&) = delete;
    ScopedRewriteFailure& operator=(const ScopedRewriteFailure&) = delete;
    int hits() const { return *m_hits; }

private:
    std::shared_ptr<int> m_hits = std::make_shared<int>(0);
};

// Steps named "S1", "S2", … and, per step and per place 1..places, one row
// "I<place>L<load>" per load 1..loads with the value "L<load>S<step>P<place>", plus one
// program-wide row (`Load No` 0) per step.
tsdb::ProgramDescription loadProgram(const QString& name, int steps, int loads, int places);

}  // namespace korvix::test
