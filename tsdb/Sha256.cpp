#include "tsdb/Sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace korvix::tsdb {

Sha256::Sha256() : m_context(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
{
    m_failed = !m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t size)
{
    if (!m_failed && size > 0 && EVP_DigestUpdate(m_context.get(), data, size) != 1)
        m_failed = true;
}

QByteArray Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (m_failed || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1)
        return {};
    m_failed = true;  // finished: a second digest would be of nothing
    return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length)).toHex();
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
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        hash.add(buffer.data(), std::size_t(n));
    }
    ::close(fd);
    return hash.hex();
}

}  // namespace korvix::tsdb
