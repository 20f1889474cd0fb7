#pragma once

#include "ProgramFiles.h"
#include "tsdb/TestSystemBuilder.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>

namespace korvix::test {

// A small test system: program "P1" (unkeyed, two loads, a Null-named slot
// between steps) and "P2" (keyed), plus one log table.
tsdb::TestSystemDescription smallSystem();

}  // namespace korvix::test
