#include "PxlibOracle.h"

extern "C" {
#include <paradox.h>
}

#include <stdexcept>

namespace korvix::test::pxlib {

std::vector<std::vector<std::string>> readAll(const std::string& dbFile)
{
    (void)dbFile;
    throw std::runtime_error("pxlib oracle: not yet written");
}

}  // namespace korvix::test::pxlib
