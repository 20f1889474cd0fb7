#pragma once

#include <QString>

namespace korvix {

// The save dialogs ask before replacing the name the user chose; a save that
// writes under another name (".xls" saved as ".xlsx", an added ".png") asks
// about that one here. True when `written` may be written: it is the chosen
// name, no such file exists, or the user answers Yes.
bool mayReplace(const QString& chosen, const QString& written);

}  // namespace korvix
