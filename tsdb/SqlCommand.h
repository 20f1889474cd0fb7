#pragma once

#include "app/CliCommand.h"

namespace korvix::tsdb {

// `sql [--csv] FOLDER|--qa STATEMENT [PARAM…]`: runs one statement that only
// reads, against the Paradox tables of FOLDER or the QA database, and prints
// a header line and one line per row (tab-separated, Null as an empty field).
CliCommand sqlCommand();

}  // namespace korvix::tsdb
