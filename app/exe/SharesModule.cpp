// The shares module: station shares through GIO and gvfs, loaded when a
// share is first reached (ModuleLoaders.h).
#include "app/shares/GioShareService.h"

// The seam is the commands module's: this call of it keeps that module on
// the link line (see WorkbooksModule.cpp).
extern "C" void korvix_install_module()
{
    korvix::setShareService(&korvix::GioShareService());
}
