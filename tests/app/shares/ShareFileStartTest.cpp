#include "app/shares/ShareFileStart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace korvix {
namespace {

// GIO reads a local path as a local file, through the same calls that reach
// a share's backend for a path in its folder.
TEST(ShareFileStart, GivesTheFirstBytesAndTheWholeSizeOrNothingForAMissingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray content = QByteArray(5000, 'x') + QByteArray("tail");
    const QString path = dir.filePath(QStringLiteral("T_20100105_1.DB"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
    file.close();

    const struct {
        qint64 asked;
        qsizetype expected;
    } cases[] = {{10, 10}, {5004, 5004}, {8192, 5004}};
    for (const auto& c : cases) {
        const auto start = ReadShareFileStart(path, c.asked);
        ASSERT_TRUE(start) << c.asked;
        EXPECT_EQ(start->size, content.size()) << c.asked;
        EXPECT_EQ(start->bytes, content.left(c.expected)) << c.asked;
    }
    EXPECT_FALSE(ReadShareFileStart(dir.filePath(QStringLiteral("T_20100106_1.DB")), 10));
}

TEST(ShareFileStart, AFailureOtherThanAbsenceThrowsNamingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Log"));
    ASSERT_TRUE(QDir().mkpath(folder));
    try {
        ReadShareFileStart(folder, 10);
        FAIL() << "a folder was read as a file";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(folder + QStringLiteral(": "))) << e.what();
    }
}

}  // namespace
}  // namespace korvix
