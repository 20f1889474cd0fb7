#pragma once

#include "app/CliCommand.h"

namespace korvix {

// `korvix4100tools stations list | add ADDRESS --label TEXT |
// remove ADDRESS | set-password ADDRESS [--password-stdin]`: the station
// list of the QA database and the stations' share passwords in the Secret
// Service.
CliCommand stationsCommand();

}  // namespace korvix
