// The Access module: the import's reading of an Access file through
// mdbtools, loaded when one is first opened (ModuleLoaders.h).
#include "cpk/qa/MdbAccessReader.h"

// The seam is the commands module's: this call of it keeps that module on
// the link line (see WorkbooksModule.cpp).
extern "C" void korvix_install_module()
{
    korvix::setAccessOpener(&korvix::OpenMdbAccessFile);
}
