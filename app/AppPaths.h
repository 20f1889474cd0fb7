#pragma once

#include <QString>

namespace korvix {

// Where the tool keeps its own files. The environment variable
// KORVIX4100_ROOT moves all of them below one folder (tests and the demo use
// it so that a user's real settings, registry and QA database stay untouched):
//   config: $KORVIX4100_ROOT/config  or  $XDG_CONFIG_HOME/Korvix4100Tools
//   data:   $KORVIX4100_ROOT/data    or  $XDG_DATA_HOME/Korvix4100Tools
namespace AppPaths {
inline constexpr const char* kRootOverrideVariable = "KORVIX4100_ROOT";

QString configFolder();  // settings INI, odbc.ini, win.ini; created on demand
QString dataFolder();    // QAData.db, kept copies of rewritten tables
QString settingsFile();  // configFolder()/Korvix4100Tools.ini
QString registryFile();  // configFolder()/odbc.ini
QString qaDatabaseFile(); // dataFolder()/QAData.db
}  // namespace AppPaths

}  // namespace korvix
