#include "app/IniFile.h"
#include "app/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvix {
namespace {

struct ReadCase {
    const char* name;
    QString (*path)(const QString& dir);  // below a folder holding "file" (3 bytes) and "folder"
    WholeFileRead expected;
    const char* reason;  // part of the system's reason, "" when read
};

class WholeFile : public testing::TestWithParam<ReadCase> {};

TEST_P(WholeFile, ReadsAllOrSaysWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));

    QByteArray content = "left from before";
    QString error;
    const QString path = GetParam().path(dir.path());
    EXPECT_EQ(readWholeFile(path, content, error), GetParam().expected) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(GetParam().reason))) << error.toStdString();
    EXPECT_EQ(content, GetParam().expected == WholeFileRead::Read ? QByteArray("abc") : QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFile,
    testing::Values(
        ReadCase{"regular_file", [](const QString& d) { return d + "/file"; }, WholeFileRead::Read, ""},
        ReadCase{"missing", [](const QString& d) { return d + "/none"; }, WholeFileRead::Missing, ""},
        ReadCase{"folder_in_its_place", [](const QString& d) { return d + "/folder"; }, WholeFileRead::Failed,
                 "Is a directory"},
        ReadCase{"file_as_folder", [](const QString& d) { return d + "/file/x"; }, WholeFileRead::Failed,
                 "Not a directory"},
        // Opens, then fails to read: what a share that went away does mid-file.
        ReadCase{"read_error_after_open", [](const QString&) { return QString("/proc/self/mem"); },
                 WholeFileRead::Failed, "Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

// A profile whose file failed mid-read is not taken for an empty one: its
// callers would write back a file without the entries they could not read.
TEST(IniFileLoad, ReadErrorIsNoEmptyProfile)
{
    IniFile ini;
    QString why;
    EXPECT_FALSE(ini.load(QStringLiteral("/proc/self/mem"), &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("Can't read /proc/self/mem: "))) << why.toStdString();
    EXPECT_TRUE(ini.keys(QStringLiteral("any")).isEmpty());
}

}  // namespace
}  // namespace korvix
