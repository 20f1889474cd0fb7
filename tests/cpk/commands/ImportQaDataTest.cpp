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
