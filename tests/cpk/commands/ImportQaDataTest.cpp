#include "LargeQaFile.h"
#include "QaCommandFiles.h"
#include "TestRoot.h"
#include "ToolProcess.h"
#include "cpk/qa/QaDatabase.h"

#include <QFile>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::runTool;
using test::ToolRun;

QString sample()
{
    return test::fixturePath(QStringLiteral("QAData-sample.mdb"));
}

class ImportQaData : public testing::Test {
protected:
    // A QA database with one station and one cached row of its own.
    void SetUp() override
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES ('ats-07', 'L4', 'Bay 7', 'ATS-07', NULL)"));
        qa.execute(QStringLiteral("CREATE TABLE TPInformation (\"Test Step Index\", \"Show_Page\", "
                                  "\"Show_Page_Index\", \"Show_Extra\", \"Parameter Name\", \"Load No\", \"Value\", "
                                  "\"TPName\" TEXT)"));
        qa.execute(QStringLiteral("INSERT INTO TPInformation VALUES (0, 0, 0, 0, 'MODEL_NAME', 0, 'mine', ?)"),
                   {QStringLiteral("ps-100a")});
        // As every run of the tool leaves it: a refused import changes nothing at all.
        QaDatabase::indexProgramCache(qa);
    }
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(root.makeFolder(QStringLiteral("in")) + '/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    test::ScopedTestRoot root;
};

// A program we cache already (its name in another case) refuses the whole
// import before anything, the Secret Service included, is touched.
TEST_F(ImportQaData, AProgramCachedAlreadyRefusesEverything)
{
    const QByteArray before = test::qaFileBytes();
    const ToolRun run = runTool({"import-qadata", sample()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("import-qadata: the QA database already holds the cached program(s) PS-100A; "
                                      "nothing was imported (--replace replaces them)\n"));
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(test::qaFileBytes(), before);
}

TEST_F(ImportQaData, WhatIsNoAccessFileIsRefusedNamingTheFile)
{
    QFile original(sample());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const QByteArray before = test::qaFileBytes();
    for (const QString& file : {writeFile("text.mdb", "not an Access file\n"), writeFile("empty.mdb", {}),
                                writeFile("cut.mdb", bytes.left(5000)), root.path() + "/missing.mdb"}) {
        const ToolRun run = runTool({"import-qadata", file});
        EXPECT_EQ(run.status, 1) << file.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("import-qadata: ") + file)) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_EQ(test::qaFileBytes(), before);
    }
}

// Tables whose page map mdbtools could not read (found by fuzzing): the
// first row's fetch crashed inside mdbtools, for a cached table and for
// the catalogue that opening the file reads.
TEST_F(ImportQaData, ATableWithoutItsPageMapIsRefusedInOneLine)
{
    const QByteArray before = test::qaFileBytes();
    for (const char* damaged : {"page-map-unreadable.mdb", "catalogue-page-map-unreadable.mdb"}) {
        const QString file = test::fixturePath(QStringLiteral("fuzz/access_file/") + QLatin1String(damaged));
        const ToolRun run = runTool({"import-qadata", file, "--replace"});
        EXPECT_EQ(run.status, 1) << damaged << ": " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("is damaged: its page map cannot be read")))
            << damaged << ": " << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_EQ(test::qaFileBytes(), before);
    }
}

// The rows are copied as they are read: damage half-way through a large
// cache table, found after the program we hold would be replaced and the
// rows before it copied, leaves the database as it was.
TEST_F(ImportQaData, ADamagedRowHalfWayThroughALargeFileLeavesEverythingAsItWas)
{
    constexpr int kCopies = 100;
    const QString file = root.makeFolder(QStringLiteral("in")) + QStringLiteral("/large.mdb");
    ASSERT_TRUE(test::WriteEnlargedQaSample(sample(), file, kCopies));
    QFile large(file);
    ASSERT_TRUE(large.open(QIODevice::ReadWrite));
    const qint64 at = test::EnlargedLastProgramNameOffset(kCopies / 2);
    ASSERT_TRUE(large.seek(at));
    ASSERT_TRUE(large.write("\a", 1) == 1);  // "P\a-200B"
    large.close();
    const QByteArray before = test::qaFileBytes();

    const ToolRun run = runTool({"import-qadata", "--replace", file});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("The TPName of row %1 of TPInformation holds a control character")
                                     .arg(22 * (kCopies / 2 + 1))))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(test::qaFileBytes(), before);
}

// A damaged copy of the sample: its byte at `offset` exclusive-or'ed with
// `flip`, or the file cut after `offset` bytes when `flip` is 0.
struct Damage {
    const char* name;
    qsizetype offset;
    int flip;
    const char* refusal;  // what the one line says, naming the table
};

class ImportDamagedFile : public ImportQaData, public testing::WithParamInterface<Damage> {};

// mdbtools reads a damaged file as whatever its bytes give; each of these
// once crashed the import or imported fewer rows than the file declares.
// Run as a child process, so a crash is this test's failure.
TEST_P(ImportDamagedFile, IsRefusedInOneLineNamingTheTable)
{
    const Damage& damage = GetParam();
    QFile original(sample());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    ASSERT_LT(damage.offset, bytes.size());
    if (damage.flip == 0)
        bytes.truncate(damage.offset);
    else
        bytes[damage.offset] = char(bytes[damage.offset] ^ damage.flip);
    const QString file = writeFile(QStringLiteral("damaged.mdb"), bytes);
    const QByteArray before = test::qaFileBytes();

    const ToolRun run = runTool({"import-qadata", file});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("import-qadata: "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(damage.refusal).replace(QStringLiteral("%1"), file))) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(test::qaFileBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Sample, ImportDamagedFile,
    testing::Values(
        Damage{"ColumnsUnreadable", 114742, 0xff, "The table TPInformation of %1 is damaged: its columns cannot be read"},
        Damage{"ProgramRowsCut", 31 * 4096, 0, "The table TPInformation of %1 is damaged: 0 of the 22 rows it declares"},
        Damage{"StationRowsCut", 27 * 4096, 0, "The table TestInfor of %1 is damaged: 0 of the 4 rows it declares"},
        Damage{"ProgramPageMapBroken", 122880, 0xff,
               "The table TPInformation of %1 is damaged: 0 of the 22 rows it declares"},
        Damage{"MoreStationRowsThanDeclared", 106508, 0xff,
               "The table TestInfor of %1 is damaged: it holds more rows than the 4 it declares"},
        Damage{"ValueOfNoKnownType", 114751, 0xff, "The table TPInformation of %1 is damaged: mdbtools reported"},
        Damage{"TableDefinitionCut", 25 * 4096 - 1, 0,
               "The table TestInfor of %1 is damaged: its definition cannot be read"},
        Damage{"CatalogueDamaged", 8350, 0xff, "The table catalogue MSysObjects of %1 is damaged"},
        Damage{"StationTableMissing", 59801, 0xff, "%1 holds no table TestInfor; nothing was imported"},
        Damage{"ProgramTableMissing", 57396, 0xff, "%1 holds no table TPInformation; nothing was imported"},
        Damage{"ControlCharacterInAnAddress", 110336, 0xff, "The IP of row 4 of TestInfor holds a control character"},
        Damage{"ControlCharacterInAProgramName", 125720, 'S' ^ '\a',
               "The TPName of row 22 of TPInformation holds a control character (\"P\\x07-200B\")"},
        Damage{"NoStationRowWithAnAddress", 98382, 0xff,
               "None of the 4 rows of the table TestInfor has an IP; the file looks damaged"},
        Damage{"ControlCharacterInAColumnName", 98526, 0xff,
               "A column name of the table TestInfor holds a control character"}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(ImportQaData, UsageErrors)
{
    for (const QStringList& arguments : {QStringList{"import-qadata"}, QStringList{"import-qadata", "a.mdb", "b.mdb"},
                                         QStringList{"import-qadata", "--force", sample()}}) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("import-qadata: "))) << run.err.toStdString();
    }
}

}  // namespace
}  // namespace korvix
