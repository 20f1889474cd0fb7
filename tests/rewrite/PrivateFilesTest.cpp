#include "TestRoot.h"
#include "app/AppPaths.h"
#include "tsdb/Connection.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace korvix {
namespace {

TEST(PrivateFiles, NewQaDatabaseIsReadableByTheUserOnlyWhateverTheUmask)
{
    test::ScopedTestRoot root;
    const mode_t previous = ::umask(0022);
    {
        tsdb::Connection qa;
        qa.openSqliteFile(AppPaths::qaDatabaseFile(), tsdb::Connection::SqliteMode::Create);
        qa.execute(QStringLiteral("create table TestInfor (IP text)"));
        qa.execute(QStringLiteral("insert into TestInfor values ('10.0.0.7')"));
    }
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(AppPaths::qaDatabaseFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace korvix
