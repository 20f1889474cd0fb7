#pragma once

#include "app/CliCommand.h"

#include <QStringList>
#include <functional>

namespace korvix::tsdb {

// `demo DIR`: writes the demo test system with DIR as its home and points
// the tool at it: win.ini's Home, the QAData and KorvixData data sources and
// an empty QA database, all below KORVIX4100_ROOT (DIR itself when unset).
// `fillProgramCache`, when given, then fills the QA database's program cache.
CliCommand demoCommand(std::function<void(const QString& home, const QStringList& programs)> fillProgramCache = {});

}  // namespace korvix::tsdb
