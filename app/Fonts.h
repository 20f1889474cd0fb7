#pragma once

#include <QString>
#include <QStringList>

namespace korvix {

// The windows name the fonts of the Windows original (Arial, Tahoma). They are
// not installed on Linux, and Qt would substitute a different family for each,
// so that buttons look unlike the rest of a window. Every such name, and the
// application's default font, maps to one family metric-compatible with Arial
// (the package depends on it); the sizes stay those the windows set.
QStringList windowFontFamilies();
void mapWindowFonts();

}  // namespace korvix
