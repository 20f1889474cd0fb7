#pragma once

#include "cpk/qa/AccessReader.h"

namespace korvix {

// An Access file read through mdbtools: the opener to install.
std::unique_ptr<AccessReader> OpenMdbAccessFile(const QString& file);

}  // namespace korvix
