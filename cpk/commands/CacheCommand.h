#pragma once

#include "app/CliCommand.h"

namespace korvix {

// `korvix4100tools cache list [--available] [--share PATH] |
// update NAME... [--share PATH] | delete NAME...`: the Cpk window's cache
// panel (Get TP, Update TP, Del TP) without a window, on the same cache
// core and its transactions.
CliCommand cacheCommand();

}  // namespace korvix
