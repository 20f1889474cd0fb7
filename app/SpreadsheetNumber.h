#pragma once

#include <QString>
#include <optional>

namespace korvix {

// The number a spreadsheet makes of a typed or pasted text: a plain decimal
// ("12", "-0.500", "1E-20", blanks around it allowed); anything else
// ("*", "1,5", "0x10", "inf") stays text.
std::optional<double> spreadsheetNumber(const QString& text);

}  // namespace korvix
