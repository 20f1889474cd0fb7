/*
 * Sets and reads the SHA-256 maker through one shared slot, selected by its type.
 */
#include "tsdb/Sha256Maker.h"

#include "app/InstalledFunction.h"

namespace korvix::tsdb {

void setSha256Maker(Sha256Maker maker)
{
    installedFunction<Sha256Maker>() = maker;
}

Sha256Maker sha256Maker()
{
    return installedFunction<Sha256Maker>();
}

}  // namespace korvix::tsdb
