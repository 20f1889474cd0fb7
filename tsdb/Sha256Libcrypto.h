#pragma once

#include "tsdb/Sha256Maker.h"

namespace korvix::tsdb {

// A SHA-256 through libcrypto: it uses the processor's SHA instructions
// where there are some, several times as fast as Qt's own. The maker to
// install (Sha256Maker.h).
std::unique_ptr<Sha256State> MakeLibcryptoSha256(QString* why);

}  // namespace korvix::tsdb
