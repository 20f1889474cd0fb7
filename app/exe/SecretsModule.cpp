// The secrets module: the Secret Service through libsecret, loaded when a
// password is first asked for (ModuleLoaders.h).
#include "app/shares/LibsecretService.h"

// The seam is the commands module's: this call of it keeps that module on
// the link line (see WorkbooksModule.cpp).
extern "C" void korvix_install_module()
{
    korvix::setSecretService(&korvix::LibsecretService());
}
