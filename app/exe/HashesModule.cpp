// The hashes module: the rewrite journal's SHA-256 through libcrypto, loaded
// by the first hash (ModuleLoaders.h).
#include "tsdb/Sha256Libcrypto.h"

// The seam is the commands module's: this call of it keeps that module on
// the link line (see WorkbooksModule.cpp).
extern "C" void korvix_install_module()
{
    korvix::tsdb::setSha256Maker(&korvix::tsdb::MakeLibcryptoSha256);
}
