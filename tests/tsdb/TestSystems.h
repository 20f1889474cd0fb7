#pragma once

#include "tsdb/TestSystemBuilder.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>

namespace korvix::test {

// A small test system: program "P1" (unkeyed, two loads, a Null-named slot
// between steps) and "P2" (keyed), plus one log table.
tsdb::TestSystemDescription smallSystem();

// Every file of a folder (not recursive) with its bytes, to prove that an
// operation changed nothing.
std::map<QString, QByteArray> folderBytes(const QString& folder);

// Runs `korvix4100tools`-style command `run` and returns what it printed on
// standard output; `status` receives its result.
QString capturedOutput(const std::function<int()>& run, int* status);

}  // namespace korvix::test
