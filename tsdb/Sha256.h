#pragma once

#include "tsdb/Sha256Maker.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <memory>

namespace korvix::tsdb {

// SHA-256 with the installed maker (Sha256Maker.h: libcrypto's). Fed piece
// by piece, so that a pass that reads a file for another reason hashes it
// on the way.
class Sha256 {
public:
    Sha256();

    void add(const void* data, std::size_t size);
    // The digest in hex; empty when it failed at any point.
    QByteArray hex();
    // Why no hash could be made at all, in one line; empty otherwise.
    const QString& unavailable() const { return m_unavailable; }

    // The hash of a whole file; empty when it cannot be read.
    static QByteArray ofFile(const std::filesystem::path& path);

private:
    std::unique_ptr<Sha256State> m_state;  // nullptr once failed or finished
    QString m_unavailable;
};

}  // namespace korvix::tsdb
