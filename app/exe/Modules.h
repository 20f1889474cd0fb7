#pragma once

#include <QString>

class QCoreApplication;

namespace korvix {

// The executable is a small launcher on Qt Core alone. What a run needs
// beyond that is in one of two modules, which it loads with dlopen:
// - the commands module: every job's command, without window code;
// - the windows module: the main window, the job windows and the charts
//   (Qt Widgets, Charts, Svg, OpenGL). It links the commands module, so the
//   two share one copy of the core libraries and of their state.
// A run loads the windows only when a window opens, or when a command
// draws (a PDF report's charts need a widget application). Modules rather
// than a second executable: one process keeps one start of Qt, and the
// arguments, standard streams, signals and exit status need no passing on.
// The modules lie in the module folder, the same path relative to the
// executable in the build tree as in the installed one.
//
// Below them, a part whose libraries few runs need lives in a small module
// of its own, loaded on its first call (ModuleLoaders.h): the workbooks
// (libxlsxwriter, minizip and libcrypto), the rewrite journal's hashes
// (libcrypto), the Secret Service (libsecret, libgcrypt), the station
// shares (GIO and what it loads) and the Access import (libmdb), so that a
// run that needs none of them neither loads nor relocates them.
enum class Module { Commands, Windows, Workbooks, Hashes, Secrets, Shares, Access };

// The function `symbol` of `module`, the module loaded on first use;
// nullptr, and the reason as one line in `*error`, when it cannot be.
void* moduleFunction(Module module, const char* symbol, QString* error);

// The functions the modules offer, by name. The two the launcher calls
// take main's arguments and return the exit status:
using ModuleMainFunction = int (*)(int* argc, char** argv);
// commands module: runs `korvix4100tools COMMAND ...`;
inline constexpr const char* kRunCommand = "korvix_run_command";
// windows module: the main window until it closes.
inline constexpr const char* kOpenMainWindow = "korvix_open_main_window";
// Windows module: the widget application a drawing command runs in, the
// report's chart pages installed; the caller owns it.
inline constexpr const char* kStartDrawingApplication = "korvix_start_drawing_application";
using StartDrawingApplicationFunction = QCoreApplication* (*)(int* argc, char** argv);
// A module loaded on first use: installs its functions in the seams of the
// core that call them, in place of the loaders.
inline constexpr const char* kInstallModule = "korvix_install_module";
using InstallModuleFunction = void (*)();

}  // namespace korvix
