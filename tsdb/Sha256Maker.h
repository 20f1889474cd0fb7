#pragma once

#include <QString>

#include <cstddef>
#include <memory>

namespace korvix::tsdb {

// One SHA-256 being computed, by whatever computes it.
class Sha256State {
public:
    virtual ~Sha256State() = default;
    virtual bool add(const void* data, std::size_t size) = 0;
    // The 32 bytes of the digest; false when none can be given.
    virtual bool finish(unsigned char* digest) = 0;
};

// What Sha256 computes with: libcrypto's (Sha256Libcrypto.h), installed by
// whoever wires the process. libcrypto is loaded only by a run that hashes:
// the program installs a maker that loads the module holding the real one
// on its first call. nullptr, and the reason in `*why`, when no hash can be
// made; without a maker none is.
using Sha256Maker = std::unique_ptr<Sha256State> (*)(QString* why);
void setSha256Maker(Sha256Maker maker);
Sha256Maker sha256Maker();

}  // namespace korvix::tsdb
