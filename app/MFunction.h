#pragma once

#include <QString>

namespace korvix {

// The small environment helpers shared by all windows.
QString GetTestSystemHome();     // win.ini [Korvix] Home, at most 49 characters, "" on failure
QString GetParentFolder(const QString& path);  // throws std::invalid_argument without a "/"
void WaitMilliseconds(int milliseconds);       // monotonic clock, processes events every pass
QString GetWindowsFolder();      // the config folder, no trailing "/"
QString GetSystemFolder();       // a folder below it, no trailing "/"

}  // namespace korvix
