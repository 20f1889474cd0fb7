#include "tsdb/ProcessTags.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvix::tsdb;

namespace {

struct SafeCase {
    const char* name;
    std::string text, safe;
};

std::ostream& operator<<(std::ostream& os, const SafeCase& c) { return os << c.name; }

class FileNameSafeCases : public testing::TestWithParam<SafeCase> {};

TEST_P(FileNameSafeCases, KeepLettersDigitsAndDashes)
{
    EXPECT_EQ(fileNameSafe(GetParam().text), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessTags, FileNameSafeCases,
    testing::Values(SafeCase{"plain", "bench-07", "bench-07"},
                    SafeCase{"domain", "box.local", "box_local"},
                    SafeCase{"separators", "a/b c:d", "a_b_c_d"},
                    // Every byte of a letter beyond ASCII.
                    SafeCase{"utf8", "pr\xc3\xbc" "f", "pr__f"},
                    SafeCase{"empty", "", ""}),
    [](const testing::TestParamInfo<SafeCase>& info) { return std::string(info.param.name); });

TEST(ProcessTags, TagIsTheSafeHostAndThisProcess)
{
    const std::optional<std::string> host = hostName();
    ASSERT_TRUE(host.has_value());
    EXPECT_EQ(processTag(), fileNameSafe(*host) + "-" + std::to_string(::getpid()));
    EXPECT_EQ(&processTag(), &processTag());  // made once
}

// A child forked after the parent made its tag is another process: its
// temporary files must not carry the parent's number.
TEST(ProcessTags, ForkedChildHasATagOfItsOwn)
{
    const std::string parent = processTag();
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            const std::string own = processTag();
            const bool ok = own != parent && own.ends_with("-" + std::to_string(::getpid()));
            if (!ok)
                std::fprintf(stderr, "child %d has the tag %s\n", int(::getpid()), own.c_str());
            ::_exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(processTag(), parent);
}

TEST(ProcessTags, OnlyAProcessThatIsGoneHasEnded)
{
    EXPECT_FALSE(processHasEnded(::getpid()));
    EXPECT_FALSE(processHasEnded(0));
    EXPECT_FALSE(processHasEnded(-1));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(processHasEnded(child));
}

struct ReadCase {
    const char* name;
    qsizetype fileSize, stopAfter, expected;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.name; }

class ReadFromStartCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFromStartCases, ReadFromTheStartAndLeaveTheOffset)
{
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("f")).toStdString();
    QByteArray content;
    for (qsizetype i = 0; i < c.fileSize; ++i)
        content.append(char('a' + i % 26));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    const off_t offset = c.fileSize / 2;
    ASSERT_EQ(::lseek(fd, offset, SEEK_SET), offset);
    const FileBytes read = c.stopAfter < 0 ? readFromStart(fd) : readFromStart(fd, c.stopAfter);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.bytes, content.left(c.expected));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), offset);
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessTags, ReadFromStartCases,
    testing::Values(ReadCase{"empty", 0, -1, 0},
                    ReadCase{"small", 10, -1, 10},
                    ReadCase{"onePiece", 1024, -1, 1024},
                    ReadCase{"manyPieces", 50000, -1, 50000},
                    ReadCase{"underTheStop", 16000, 16384, 16000},
                    // Reading stops at the first piece beyond the stop.
                    ReadCase{"overTheStop", 20000, 16384, 17408}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ProcessTags, AFailedReadSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int fd = ::open(dir.filePath(QStringLiteral("w")).toStdString().c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    const FileBytes read = readFromStart(fd);
    EXPECT_TRUE(read.failed);
    EXPECT_TRUE(read.bytes.isEmpty());
    ::close(fd);
}

}  // namespace
