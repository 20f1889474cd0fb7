#pragma once

#include "app/CliCommand.h"

#include <QStringList>
#include <functional>

namespace korvix::tsdb {

// `demo DIR`: writes the demo test system with DIR as its home and points
// the tool at it: win.ini's Home, the QAData and KorvixData data sources and
// the QA database, all below KORVIX4100_ROOT (DIR itself when unset; the
// command then ends with the `export` line later commands need). Home
// is set only when DIR fits its 49 characters. `fillProgramCache`, when
// given, fills the QA database's program cache (creating its tables);
// without it the QA tables are created empty.
CliCommand demoCommand(std::function<void(const QString& home, const QStringList& programs)> fillProgramCache = {});

}  // namespace korvix::tsdb
