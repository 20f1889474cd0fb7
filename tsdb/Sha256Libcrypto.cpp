/*
 * Implements Sha256State on a libcrypto digest context. The maker hands out a state only when its
 * context is ready to take data, and that state then owns the context.
 */
#include "tsdb/Sha256Libcrypto.h"

#include <openssl/evp.h>

namespace korvix::tsdb {
namespace {

class LibcryptoSha256 : public Sha256State {
public:
    explicit LibcryptoSha256(EVP_MD_CTX* context) : m_context(context, &EVP_MD_CTX_free) {}

    bool add(const void* data, std::size_t size) override
    {
        return EVP_DigestUpdate(m_context.get(), data, size) == 1;
    }

    bool finish(unsigned char* digest) override
    {
        unsigned int length = 0;
        // The length check confirms that exactly the 32 bytes the caller's buffer holds were
        // written.
        return EVP_DigestFinal_ex(m_context.get(), digest, &length) == 1 && length == 32;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_context;
};

}  // namespace

std::unique_ptr<Sha256State> MakeLibcryptoSha256(QString* why)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1)
        return std::make_unique<LibcryptoSha256>(context);
    // Also reached when no context could be made; freeing null is harmless.
    EVP_MD_CTX_free(context);
    if (why)
        *why = QStringLiteral("libcrypto gives no SHA-256");
    return nullptr;
}

}  // namespace korvix::tsdb
