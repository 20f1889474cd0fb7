#pragma once

#include <QByteArray>

#include <cstddef>
#include <filesystem>
#include <memory>

struct evp_md_ctx_st;

namespace korvix::tsdb {

// SHA-256 through libcrypto: it uses the processor's SHA instructions where
// there are some, several times as fast as Qt's own. Fed piece by piece, so
// that a pass that reads a file for another reason hashes it on the way.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, std::size_t size);
    // The digest in hex; empty when libcrypto failed at any point.
    QByteArray hex();

    // The hash of a whole file; empty when it cannot be read.
    static QByteArray ofFile(const std::filesystem::path& path);

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> m_context;
    bool m_failed = false;
};

}  // namespace korvix::tsdb
