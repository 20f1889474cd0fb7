#include "TestRoot.h"

#include "app/AppPaths.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/RecordSet.h"

#include <QFile>
#include <gtest/gtest.h>

namespace korvix {
namespace {

QStringList texts(tsdb::Connection& c, const QString& sql)
{
    return QaDatabase::firstColumnTexts(c, sql);
}

// The bytes of the file's header an SQLite reading it checks: the read and
// write versions (18, 19) and the schema format (44..47).
QByteArray formatBytes()
{
    QFile file(AppPaths::qaDatabaseFile());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(100);
    return head.mid(18, 2) + head.mid(44, 4);
}

// What the cache's statements before the index read.
struct OldReads {
    QStringList distinct, grouped, rowsOfPb;
};

OldReads oldReads(tsdb::Connection& c)
{
    return {texts(c, QStringLiteral("SELECT DISTINCT TPName FROM TPInformation")),
            texts(c, QStringLiteral("Select TPName from TPInformation Group By TPName")),
            texts(c, QStringLiteral("SELECT \"Value\" FROM TPInformation WHERE TPName = 'pb' ORDER BY rowid"))};
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// A cache made by an older copy of the tool (no index) gets the indexes by
// TPName, by step and of odd rows when the tool opens the QA database; the file stays one that the
// older copy reads and writes as before, and the index follows its writes.
TEST(ProgramIndex, OpenAddsTheIndexAndAnOlderCopyStillReadsAndWritesTheFile)
{
    test::ScopedTestRoot root;
    const QString file = AppPaths::qaDatabaseFile();
    OldReads before;
    QByteArray format;
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);  // creates the file, with no cache yet
        qa.execute(QStringLiteral("CREATE TABLE TPInformation (\"Test Step Index\", \"Show_Page\", \"Show_Page_Index\", "
                                  "\"Show_Extra\", \"Parameter Name\", \"Load No\", \"Value\", \"TPName\" TEXT)"));
        // Names in stored order unlike their sorted order, in several cases, Null among them.
        const QVariantList names{QStringLiteral("pb"), QStringLiteral("PA"), QVariant(), QStringLiteral("pa"),
                                 QStringLiteral("pb"), QStringLiteral("Zeta"), QStringLiteral("PA"),
                                 QStringLiteral("alpha"), QStringLiteral("pb")};
        for (int i = 0; i < names.size(); ++i)
            qa.execute(QStringLiteral("INSERT INTO TPInformation VALUES (?, 0, 0, 0, 'P', 0, ?, ?)"),
                       {i, QString::number(i), names[i]});
        EXPECT_TRUE(texts(qa, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")).isEmpty());
        before = oldReads(qa);
        format = formatBytes();
    }

    tsdb::Connection qa;
    QaDatabase::open(qa);
    EXPECT_EQ(texts(qa, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                       "'TPInformation' ORDER BY name")),
              (QStringList{QString::fromLatin1(QaDatabase::kOddStepsIndex),
                           QString::fromLatin1(QaDatabase::kProgramIndex),
                           QString::fromLatin1(QaDatabase::kProgramStepIndex)}));
    // One query over the index gives the names as the scans did.
    EXPECT_EQ(ProgramCache::CachedNames(qa, true), before.distinct);
    EXPECT_EQ(ProgramCache::CachedNames(qa, false), before.grouped);
    EXPECT_EQ(ProgramCache::CachedSpelling(qa, QStringLiteral("Pa")), QStringLiteral("PA"));
    qa.close();
    EXPECT_EQ(formatBytes(), format);

    // The older copy: the same SQLite file opened as it opened it, its
    // statements, its writes.
    tsdb::Connection older;
    older.openSqliteFile(file);
    // The same names (a DISTINCT without ORDER BY may now come in the index's
    // order), the same rows.
    const OldReads read = oldReads(older);
    EXPECT_EQ(sorted(read.distinct), sorted(before.distinct));
    EXPECT_EQ(read.grouped, before.grouped);
    EXPECT_EQ(read.rowsOfPb, before.rowsOfPb);
    older.execute(QStringLiteral("DELETE FROM \"TPInformation\" WHERE \"TPName\" = ?"), {QStringLiteral("PA")});
    // A step written as text: a row the index of odd rows must hold.
    older.execute(QStringLiteral("INSERT INTO TPInformation VALUES ('9', 0, 0, 0, 'P', 0, 'new', 'pb')"));
    EXPECT_EQ(texts(older, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(texts(older, QStringLiteral("SELECT \"Value\" FROM TPInformation WHERE TPName = 'pb' ORDER BY rowid")),
              before.rowsOfPb + QStringList{QStringLiteral("new")});
    older.close();

    QaDatabase::open(qa);
    const QString odd = QaDatabase::oddStepOrLoad(QaDatabase::columnsOf(qa, QStringLiteral("TPInformation")));
    EXPECT_EQ(texts(qa, QStringLiteral("SELECT TPName FROM TPInformation INDEXED BY %1 WHERE %2")
                            .arg(QString::fromLatin1(QaDatabase::kOddStepsIndex), odd)),
              QStringList{QStringLiteral("pb")});
    EXPECT_EQ(ProgramCache::CachedNames(qa, true),
              (QStringList{QStringLiteral("pb"), QString(), QStringLiteral("pa"), QStringLiteral("Zeta"),
                           QStringLiteral("alpha")}));
}

}  // namespace
}  // namespace korvix
