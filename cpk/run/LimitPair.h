#pragma once

#include "cpk/run/SpecLimits.h"

#include <QString>

namespace korvix {

// An item's specification limits as found: a number's text, or "*".
struct LimitPair {
    QString Max = SpecLimits::kNone;
    QString Min = SpecLimits::kNone;
};

}  // namespace korvix
