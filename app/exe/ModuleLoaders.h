#pragma once

namespace korvix {

// Installs, in each seam of the core whose real function lives in a module
// loaded on first use (Modules.h), a loader: its first call loads the
// module, whose installer puts the real function in the seam, and goes on
// with it. A module that cannot be loaded fails that call alone, with one
// line naming the module and the reason. The commands module and the
// windows module install them before a command or window runs.
void installModuleLoaders();

}  // namespace korvix
