#pragma once

#include "app/CliCommand.h"

class QString;

namespace korvix {
class GridModel;
}

namespace korvix::testplan {

// `testplan (--program NAME | --folder DIR) [--save FILE]`: builds the test
// plan without a window; --save writes it by the Save rule, otherwise the
// table is printed as aligned text.
CliCommand testPlanCommand();

// The grid as aligned text columns, one line per row.
QString AlignedText(const GridModel& grid);

}  // namespace korvix::testplan
