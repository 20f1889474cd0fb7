// How a Paradox connection finds a table's file: exact spellings without
// listing the folder, a case-insensitive match from one listing, a file that
// appears while the connection is open, bindings released after use, and
// one name pointed at table after table.
#include "TestSystems.h"

#include "TestRoot.h"

#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/TestSystemBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

using namespace korvix;
using namespace korvix::tsdb;

namespace {

class TableNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = root.makeFolder(QStringLiteral("home"));
        BuildTestSystem(home, test::smallSystem());
        logs = LogFolder(home);
        original = QDir(logs).filePath(QStringLiteral("P1_20100105_1.db"));
        ASSERT_TRUE(QFile::exists(original));
    }

    void copyAs(const QString& name) const { ASSERT_TRUE(QFile::copy(original, QDir(logs).filePath(name))); }

    // The folder as if its entries last changed an hour ago: a listing of it
    // then stays valid until its entries change again.
    void ageFolder() const
    {
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(logs).constData(), &st), 0);
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec -= 3600;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(logs).constData(), times, 0), 0);
    }

    int rowsOf(Connection& c, const QString& table)
    {
        RecordSet rs;
        rs.open(QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(table)), c);
        return rs.recordCount();
    }

    test::ScopedTestRoot root;
    QString home, logs, original;
};

TEST_F(TableNames, ExactSpellingsAreFoundWithoutListingTheFolder)
{
    copyAs(QStringLiteral("UPPER.DB"));
    Connection c;
    c.openParadoxFolder(logs);
    EXPECT_TRUE(c.hasTable(QStringLiteral("P1_20100105_1")));      // ".db"
    EXPECT_TRUE(c.hasTable(QStringLiteral("P1_20100105_1.db")));   // as given
    EXPECT_TRUE(c.hasTable(QStringLiteral("UPPER")));              // ".DB"
    EXPECT_EQ(rowsOf(c, QStringLiteral("P1_20100105_1")), 3);
    EXPECT_EQ(rowsOf(c, QStringLiteral("UPPER")), 3);
    EXPECT_EQ(c.folderListings(), 0u);
}

TEST_F(TableNames, OtherCasesMatchFromOneListingForManyTables)
{
    for (int i = 1; i <= 30; ++i)
        copyAs(QStringLiteral("log_%1.Db").arg(i));
    ageFolder();
    Connection c;
    c.openParadoxFolder(logs);
    for (int i = 1; i <= 30; ++i) {
        const QString name = QStringLiteral("LOG_%1").arg(i);
        ASSERT_TRUE(c.hasTable(name)) << name.toStdString();
        EXPECT_EQ(rowsOf(c, name), 3);
        ASSERT_TRUE(c.tableInfo(name).has_value());
        c.releaseTable(name);
    }
    // Days without a log: no listing again while the folder is unchanged.
    for (int i = 31; i <= 60; ++i)
        EXPECT_FALSE(c.hasTable(QStringLiteral("LOG_%1").arg(i)));
    EXPECT_FALSE(c.hasTable(QStringLiteral("../home/LOG_1")));
    EXPECT_EQ(c.folderListings(), 1u);
}

// A folder's tables share one suffix, in either case: after the first
// name, each is found with one look-up, whichever spelling the folder has.
class TableNamesOfOneSuffix : public TableNames, public ::testing::WithParamInterface<const char*> {};

TEST_P(TableNamesOfOneSuffix, CostOneLookUpEachAfterTheFirst)
{
    const QString suffix = QString::fromLatin1(GetParam());
    constexpr int kTables = 12;
    for (int i = 1; i <= kTables; ++i)
        copyAs(QStringLiteral("DAY_%1").arg(i) + suffix);
    ASSERT_TRUE(QFile::remove(original));
    Connection c;
    c.openParadoxFolder(logs);
    for (int i = 1; i <= kTables; ++i) {
        const QString file = c.tableFile(QStringLiteral("DAY_%1").arg(i));
        EXPECT_EQ(file, QDir(logs).filePath(QStringLiteral("DAY_%1").arg(i) + suffix));
    }
    // The first name may try the other suffix first, no other.
    EXPECT_LE(c.fileLookups(), std::uint64_t(kTables + 1));
    EXPECT_EQ(c.folderListings(), 0u);
    // Each file found is read without looking its name up again.
    const auto lookups = c.fileLookups();
    for (int i = 1; i <= kTables; ++i) {
        ASSERT_TRUE(c.pointAliasAtFile(QStringLiteral("DailyLog"), c.tableFile(QStringLiteral("DAY_%1").arg(i))));
        EXPECT_EQ(rowsOf(c, QStringLiteral("DailyLog")), 3);
    }
    EXPECT_EQ(c.fileLookups(), lookups + kTables);
}

// Found by opening: the open is the look-up, and the reading takes the open
// file, asking the folder nothing more.
TEST_P(TableNamesOfOneSuffix, OpenedOnceEachAndReadAsOpened)
{
    const QString suffix = QString::fromLatin1(GetParam());
    constexpr int kTables = 12;
    for (int i = 1; i <= kTables; ++i)
        copyAs(QStringLiteral("DAY_%1").arg(i) + suffix);
    Connection c;
    c.openParadoxFolder(logs);
    std::vector<px::ReadOnlyFile> opened;
    for (int i = 1; i <= kTables; ++i) {
        auto file = c.openTableFile(QStringLiteral("DAY_%1").arg(i));
        ASSERT_TRUE(file.has_value()) << i;
        EXPECT_EQ(file->path().filename().string(), QStringLiteral("DAY_%1").arg(i).toStdString() + GetParam());
        opened.push_back(std::move(*file));
    }
    EXPECT_FALSE(c.openTableFile(QStringLiteral("DAY_%1").arg(kTables + 1)).has_value());
    const auto lookups = c.fileLookups();
    EXPECT_LE(lookups, std::uint64_t(kTables + 1 + 2));
    for (int i = 0; i < kTables; ++i) {
        c.pointAliasAtFile(QStringLiteral("DailyLog"), std::move(opened[std::size_t(i)]), i % 3);
        EXPECT_EQ(rowsOf(c, QStringLiteral("DailyLog")), 3);
    }
    EXPECT_EQ(c.fileLookups(), lookups);
}

INSTANTIATE_TEST_SUITE_P(Suffixes, TableNamesOfOneSuffix, ::testing::Values(".db", ".DB"),
                         [](const auto& info) { return info.param[1] == 'd' ? "Lower" : "Upper"; });

// A file found, then removed before it is read, is a day without a table.
TEST_F(TableNames, AFileGoneSinceItWasFoundIsNoTable)
{
    Connection c;
    c.openParadoxFolder(logs);
    const QString file = c.tableFile(QStringLiteral("P1_20100105_1"));
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(c.pointAliasAtFile(QStringLiteral("DailyLog"), file));
    EXPECT_TRUE(c.tableFile(QStringLiteral("P1_20100105_1")).isEmpty());
}

// A table opened when it was found is read as it was, even when its name
// has gone before the reading.
TEST_F(TableNames, AnOpenedTableIsReadAfterItsNameHasGone)
{
    Connection c;
    c.openParadoxFolder(logs);
    auto file = c.openTableFile(QStringLiteral("P1_20100105_1"));
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(QFile::remove(original));
    c.pointAliasAtFile(QStringLiteral("DailyLog"), std::move(*file), 30);
    EXPECT_EQ(rowsOf(c, QStringLiteral("DailyLog")), 3);
}

// A folder or a FIFO under a table's name is no table, and opening the FIFO
// to find out does not wait for a writer.
TEST_F(TableNames, ANameThatIsNoRegularFileIsNoTable)
{
    ASSERT_TRUE(QDir(logs).mkdir(QStringLiteral("FOLDER_1.DB")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(logs).filePath(QStringLiteral("FIFO_1.DB"))).constData(), 0600), 0);
    Connection c;
    c.openParadoxFolder(logs);
    for (const char* name : {"FOLDER_1", "FIFO_1"}) {
        EXPECT_FALSE(c.openTableFile(QLatin1String(name)).has_value()) << name;
        EXPECT_FALSE(c.hasTable(QLatin1String(name))) << name;
    }
}

// Only a missing file means a missing table. A link that loops answers
// ELOOP, as a share whose server went down answers EIO: the look-up ends
// with the path and the system's reason, whether the name is found by its
// own spelling or through the folder's listing.
TEST_F(TableNames, ALookUpThatFailsOtherwiseThanNoSuchFileIsAFault)
{
    for (const char* fileName : {"P1_20100106_1.db", "p1_20100106_1.dB"}) {
        SCOPED_TRACE(fileName);
        const QString path = QDir(logs).filePath(QLatin1String(fileName));
        ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), QFile::encodeName(path).constData()), 0);
        Connection c;
        c.openParadoxFolder(logs);
        // By name, and by opening it.
        const std::function<void()> lookUps[] = {[&] { c.hasTable(QStringLiteral("P1_20100106_1")); },
                                                 [&] { c.openTableFile(QStringLiteral("P1_20100106_1")); }};
        for (const auto& lookUp : lookUps) {
            try {
                lookUp();
                ADD_FAILURE() << "a table that cannot be looked up reads as absent";
            } catch (const DataError& e) {
                const QString text = QString::fromUtf8(e.what());
                EXPECT_TRUE(text.contains(QLatin1String(fileName)) || text.contains(logs)) << e.what();
                EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ELOOP)))) << e.what();
            }
        }
        EXPECT_TRUE(c.hasTable(QStringLiteral("P1_20100105_1")));
        ASSERT_TRUE(QFile::remove(path));
    }
}

TEST_F(TableNames, AFileThatAppearsWhileTheConnectionIsOpenIsFound)
{
    ageFolder();
    Connection c;
    c.openParadoxFolder(logs);
    EXPECT_FALSE(c.hasTable(QStringLiteral("LATE")));
    EXPECT_FALSE(c.hasTable(QStringLiteral("Odd")));
    EXPECT_THROW(rowsOf(c, QStringLiteral("Odd")), DataError);
    const auto listed = c.folderListings();

    copyAs(QStringLiteral("LATE.db"));
    copyAs(QStringLiteral("oDD.dB"));
    EXPECT_TRUE(c.hasTable(QStringLiteral("LATE")));
    EXPECT_EQ(rowsOf(c, QStringLiteral("Odd")), 3);
    EXPECT_GT(c.folderListings(), listed);
}

TEST_F(TableNames, AReleasedTableIsBoundAgainAndKeepsNoStaleHeader)
{
    Connection c;
    c.openParadoxFolder(logs);
    const QString table = QStringLiteral("P1_20100105_1");
    EXPECT_EQ(rowsOf(c, table), 3);
    c.releaseTable(table);
    c.releaseTable(table);                       // twice: nothing left to drop
    c.releaseTable(QStringLiteral("Missing"));   // never bound

    // Replaced meanwhile by a table of another record count: read anew.
    Connection writer;
    writer.openParadoxFolder(logs);
    writer.execute(QStringLiteral("INSERT INTO %1 VALUES ('S4', 1.5, 2.5)").arg(table));
    EXPECT_EQ(int(c.tableInfo(table)->recordCount), 4);
    EXPECT_EQ(rowsOf(c, table), 4);
}

TEST_F(TableNames, ATableWithUncommittedChangesStaysBound)
{
    Connection c;
    c.openParadoxFolder(logs);
    const QString table = QStringLiteral("P1_20100105_1");
    c.beginTransaction();
    c.execute(QStringLiteral("INSERT INTO %1 VALUES ('S4', 1.5, 2.5)").arg(table));
    c.releaseTable(table);
    EXPECT_EQ(rowsOf(c, table), 4);
    c.commitTransaction();

    Connection reader;
    reader.openParadoxFolder(logs);
    EXPECT_EQ(rowsOf(reader, table), 4);
}

QStringList firstColumn(Connection& c, const QString& sql)
{
    RecordSet rs;
    rs.open(sql, c);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
        out << rs.field(0).toTextOrEmpty();
    return out;
}

TEST_F(TableNames, AnAliasReadsTableAfterTableWithOneStatement)
{
    // Day 2 holds one record more than day 1; same layout.
    copyAs(QStringLiteral("P1_20100106_1.db"));
    {
        Connection writer;
        writer.openParadoxFolder(logs);
        writer.execute(QStringLiteral("INSERT INTO P1_20100106_1 VALUES ('S9', 1.5, 2.5)"));
    }
    const QString select = QStringLiteral("SELECT * FROM DailyLog LIMIT ?");
    Connection c;
    c.openParadoxFolder(logs);
    ASSERT_TRUE(c.pointAlias(QStringLiteral("DailyLog"), QStringLiteral("P1_20100105_1")));
    EXPECT_EQ(int(c.tableInfo(QStringLiteral("dailylog"))->recordCount), 3);
    RecordSet rs;
    rs.open(select, c, CursorType::Static, LockType::ReadOnly, {10});
    EXPECT_EQ(rs.recordCount(), 3);
    rs.close();
    const auto prepared = c.statementsPrepared();

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(c.pointAlias(QStringLiteral("DailyLog"), QStringLiteral("P1_20100106_1")));
        EXPECT_EQ(int(c.tableInfo(QStringLiteral("DailyLog"))->recordCount), 4);
        rs.open(select, c, CursorType::Static, LockType::ReadOnly, {10});
        EXPECT_EQ(rs.recordCount(), 4);
        rs.moveFirst();
        for (int i = 0; i < 3; ++i)
            rs.moveNext();
        EXPECT_EQ(rs.field(0).toText(), QStringLiteral("S9"));
        rs.close();
        ASSERT_TRUE(c.pointAlias(QStringLiteral("DailyLog"), QStringLiteral("P1_20100105_1")));
        rs.open(select, c, CursorType::Static, LockType::ReadOnly, {2});
        EXPECT_EQ(rs.recordCount(), 2);
        rs.close();
    }
    EXPECT_EQ(c.statementsPrepared(), prepared);  // run again, never prepared again
    EXPECT_FALSE(c.pointAlias(QStringLiteral("DailyLog"), QStringLiteral("P1_20100107_1")));
    EXPECT_EQ(int(c.tableInfo(QStringLiteral("DailyLog"))->recordCount), 3);  // still the last table
    EXPECT_THROW(c.execute(QStringLiteral("DELETE FROM DailyLog")), DataError);
    EXPECT_EQ(firstColumn(c, QStringLiteral("SELECT * FROM P1_20100105_1")).size(), 3);
}

TEST_F(TableNames, AnAliasPointedAtAnotherLayoutTakesItsColumns)
{
    ASSERT_TRUE(QFile::copy(ProgramFolder(home, QStringLiteral("P1")) + QStringLiteral("/Test_Step.DB"),
                            QDir(logs).filePath(QStringLiteral("Steps.DB"))));
    Connection c;
    c.openParadoxFolder(logs);
    ASSERT_TRUE(c.pointAlias(QStringLiteral("Log"), QStringLiteral("P1_20100105_1")));
    EXPECT_EQ(firstColumn(c, QStringLiteral("SELECT * FROM Log")),
              (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}));
    ASSERT_TRUE(c.pointAlias(QStringLiteral("Log"), QStringLiteral("Steps")));
    Connection direct;
    direct.openParadoxFolder(logs);
    EXPECT_EQ(firstColumn(c, QStringLiteral("SELECT * FROM Log")), firstColumn(direct, QStringLiteral("SELECT * FROM Steps")));
    RecordSet rs;
    rs.open(QStringLiteral("SELECT * FROM Log"), c);
    RecordSet expected;
    expected.open(QStringLiteral("SELECT * FROM Steps"), direct);
    ASSERT_EQ(rs.fieldCount(), expected.fieldCount());
    for (int i = 0; i < rs.fieldCount(); ++i)
        EXPECT_EQ(rs.fieldName(i), expected.fieldName(i));
    c.releaseTable(QStringLiteral("Log"));
    EXPECT_FALSE(c.tableInfo(QStringLiteral("Log")).has_value());
    EXPECT_THROW(firstColumn(c, QStringLiteral("SELECT * FROM Log")), DataError);
}

}  // namespace
