#pragma once

#include "app/RunObserver.h"

namespace korvix::loadrenum {

// A renumbering's window: its action buttons are disabled while it runs.
class RenumberObserver : public RunObserver {};

}  // namespace korvix::loadrenum
