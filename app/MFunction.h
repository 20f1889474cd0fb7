#pragma once

#include <QString>

namespace korvix {

// The small environment helpers shared by all windows.
// win.ini [Korvix] Home, at most 49 characters, "" when not set; throws,
// naming the file and the reason, when win.ini cannot be read.
QString GetTestSystemHome();
QString GetParentFolder(const QString& path);  // throws std::invalid_argument without a "/"
void WaitMilliseconds(int milliseconds);       // monotonic clock, processes events every pass
QString GetWindowsFolder();      // the config folder, no trailing "/"
QString GetSystemFolder();       // a folder below it, no trailing "/"

}  // namespace korvix
