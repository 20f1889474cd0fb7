#pragma once

#include <QString>

namespace korvix {

// An item's specification limits as found: a number's text, or "*".
struct LimitPair {
    QString Max = QStringLiteral("*");
    QString Min = QStringLiteral("*");
};

}  // namespace korvix
