#include "tsdb/Sha256.h"
#include "tsdb/Sha256Libcrypto.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvix::tsdb {
namespace {

// Puts `maker` in the seam for one test, and the tests' own back after it.
class InstalledMaker {
public:
    explicit InstalledMaker(Sha256Maker maker) : m_before(sha256Maker()) { setSha256Maker(maker); }
    ~InstalledMaker() { setSha256Maker(m_before); }

private:
    Sha256Maker m_before;
};

QByteArray qtDigest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// libcrypto's digest, fed in pieces as a pass over a file feeds it, is the
// SHA-256 of the whole: nothing, a byte, and pieces across its 64-byte blocks.
TEST(Sha256, LibcryptosDigestFedInPiecesIsTheWholesDigest)
{
    InstalledMaker libcrypto(&MakeLibcryptoSha256);
    const QByteArray bytes = QByteArray(70000, 'x') + QByteArray("tail");
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(63), qsizetype(65), bytes.size()}) {
        const QByteArray whole = bytes.left(size);
        Sha256 hash;
        for (qsizetype at = 0; at < whole.size(); at += 1000)
            hash.add(whole.constData() + at, std::size_t(std::min<qsizetype>(1000, whole.size() - at)));
        EXPECT_EQ(hash.hex(), qtDigest(whole)) << size << " bytes";
        EXPECT_TRUE(hash.unavailable().isEmpty());
        EXPECT_EQ(hash.hex(), QByteArray()) << "a second digest, of nothing";
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    EXPECT_EQ(Sha256::ofFile(file.fileName().toStdString()), qtDigest(bytes));
}

std::unique_ptr<Sha256State> refusingMaker(QString* why)
{
    *why = QStringLiteral("cannot load the hashes");
    return nullptr;
}

// Without a hash there is no digest, and the reason is kept for the message.
TEST(Sha256, WithoutAHashNoDigestAndTheReason)
{
    {
        InstalledMaker none(nullptr);
        Sha256 hash;
        hash.add("x", 1);
        EXPECT_EQ(hash.hex(), QByteArray());
        EXPECT_FALSE(hash.unavailable().isEmpty());
    }
    InstalledMaker refusing(&refusingMaker);
    Sha256 hash;
    hash.add("x", 1);
    EXPECT_EQ(hash.hex(), QByteArray());
    EXPECT_EQ(hash.unavailable(), QStringLiteral("cannot load the hashes"));
}

}  // namespace
}  // namespace korvix::tsdb
