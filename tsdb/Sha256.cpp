/*
 * Computes a SHA-256 piece by piece through whatever maker is installed. A failure at any step
 * drops the state, after which add does nothing and hex gives an empty result, so callers need to
 * check only the end.
 */
#include "tsdb/Sha256.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace korvix::tsdb {

Sha256::Sha256()
{
    const Sha256Maker make = sha256Maker();
    if (make)
        m_state = make(&m_unavailable);
    else
        m_unavailable = QStringLiteral("no SHA-256 is installed");
}

void Sha256::add(const void* data, std::size_t size)
{
    if (m_state && size > 0 && !m_state->add(data, size))
        m_state.reset();
}

// Moving the state out leaves m_state null, so a second call returns empty and a later add is
// ignored.
QByteArray Sha256::hex()
{
    unsigned char digest[32];
    // Finished: a second digest would be of nothing.
    const std::unique_ptr<Sha256State> state = std::move(m_state);
    if (!state || !state->finish(digest))
        return {};
    return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
}

QByteArray Sha256::ofFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    Sha256 hash;
    std::vector<char> buffer(std::size_t(1) << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal has taken nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        // Zero means end of file; an empty file still gets a digest, that of no bytes.
        if (n == 0)
            break;
        hash.add(buffer.data(), std::size_t(n));
    }
    ::close(fd);
    return hash.hex();
}

}  // namespace korvix::tsdb
