#pragma once

#include "app/CliCommand.h"

namespace korvix {

// `korvix4100tools import-qadata FILE.mdb [--replace]`: the station list
// and the program cache of the original Windows tool's QA database
// (QAData.mdb) into ours, the station passwords into the Secret Service.
CliCommand importQaDataCommand();

}  // namespace korvix
