#pragma once

#include "app/CliCommand.h"

#include <vector>

namespace korvix {

// The jobs of the program, in one place for the executable and the tests
// that drive it whole: the headless commands, and the windows the main
// window's "&Tool" menu opens.
std::vector<CliCommand> jobCommands();
void wireJobOpeners();
// The capability charts of failing items in PDF reports (window and commands).
void wireReportCharts();

}  // namespace korvix
