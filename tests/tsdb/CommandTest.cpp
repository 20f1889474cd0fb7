/*
 * Runs the sql and demo commands inside the test process and checks their exit status and exact
 * output. For sql, a test first writes tables into a fresh root, either a small test system, a
 * single hand-made table or the QA database, then passes a folder or --qa with a statement. Those
 * cases cover the text and CSV formats, the statements that must be refused and the limits on time
 * and memory. The demo case goes the other way: the command writes the home and the registrations,
 * and the test reads them back through Connection and RecordSet.
 */
#include "TestSystems.h"

#include "ProgramFiles.h"
#include "PxlibOracle.h"
#include "TestRoot.h"

#include "app/AppPaths.h"
#include "app/DsnRegistry.h"
#include "app/MFunction.h"
#include "tsdb/Connection.h"
#include "tsdb/DemoCommand.h"
#include "tsdb/RecordSet.h"
#include "tsdb/SqlCommand.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/paradox/TableWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace korvix;
using namespace korvix::tsdb;

namespace {

class CommandTest : public ::testing::Test {
protected:
    // Puts the program and command name in front as the first argument, so callers pass just what
    // a user would type after it. The exit status comes back through the pointer; callers start it
    // at -1, so a status that was not set cannot pass for success.
    QString run(const CliCommand& command, QStringList arguments, int* status)
    {
        arguments.prepend(QStringLiteral("korvix4100tools ") + command.name);
        return test::capturedOutput([&] { return command.run(arguments); }, status);
    }

    test::ScopedTestRoot root;
};

TEST_F(CommandTest, SqlPrintsAHeaderAndTabSeparatedRows)
{
    const QString home = root.makeFolder(QStringLiteral("home"));
    BuildTestSystem(home, test::smallSystem());
    const QString p1 = ProgramFolder(home, QStringLiteral("P1"));
    int status = -1;
    // The query writes the table as [test_step], in lower case and without its extension; other
    // queries here call the same table [Test_Step.DB].
    const QString out = run(sqlCommand(),
                            {p1, QStringLiteral("select [Step Index], [Step_Name], [Step_Note] from [test_step] where [Item_No] <= ?"),
                             QStringLiteral("3")},
                            &status);
    EXPECT_EQ(status, 0);
    // The middle row has three blank fields and still prints its two tabs, so every row keeps the
    // same number of columns.
    EXPECT_EQ(out, QStringLiteral("Step Index\tStep_Name\tStep_Note\n1\tSet Up Function\t\n\t\t\n2\tHOLD UP TEST\tFull load\n"));

    // Separators inside a value cannot split a line or a field.
    const QString escaped = run(sqlCommand(), {p1, QStringLiteral("select 'a' || char(9) || 'b' || char(10) || 'c\\' as v")}, &status);
    // The value is a, tab, b, newline, c, backslash. It comes out on one line as a\tb\nc\\, the
    // backslash doubled so that it cannot be mistaken for the start of an escape.
    EXPECT_EQ(escaped, QStringLiteral("v\na\\tb\\nc\\\\\n"));

    const QString csv = run(sqlCommand(),
                            {QStringLiteral("--csv"), p1,
                             QStringLiteral("select [Parameter Name], [Value], 'a,\"b' from [4100_Func_DataValue.DB] where [Load No] = 2")},
                            &status);
    EXPECT_EQ(status, 0);
    // A field is quoted when it holds a comma or a quote, and inner quotes are doubled: a,"b
    // becomes "a,""b". The unnamed third column is headed by its expression, SQL quotes included.
    // "Parameter Name" has a blank but needs no quoting, and the empty Value of Vdc_Min leaves two
    // commas side by side.
    EXPECT_EQ(csv, QStringLiteral("Parameter Name,Value,\"'a,\"\"b'\"\nDefine_Name,+12V,\"a,\"\"b\"\nVdc_Max,12.6,\"a,\"\"b\"\n"
                                  "Vdc_Min,,\"a,\"\"b\"\n"));
}

// A Number keeps its sign bit; the command shows it as stored.
TEST_F(CommandTest, SqlPrintsTheStoredSignOfZero)
{
    const QString folder = root.makeFolder(QStringLiteral("numbers"));
    px::TableDefinition definition;
    definition.fields = {{"N", px::FieldType::Number, 8}};
    // -0.0 and 0.0 compare equal as numbers, so only the printed text can show that the sign
    // survived.
    px::createTable(definition,
                    {{px::Value::ofReal(-0.0)}, {px::Value::ofReal(0.0)}, {px::Value::ofReal(-1.5)}, {px::Value::null()}},
                    {(folder + QStringLiteral("/zero.db")).toStdString(), {}});
    for (const bool csv : {false, true}) {
        QStringList arguments{folder, QStringLiteral("select [N] from [zero.db]")};
        if (csv)
            arguments.prepend(QStringLiteral("--csv"));
        int status = -1;
        // With one column and nothing to quote, both formats must give the same text. The null
        // prints as an empty line, hence the double newline at the end.
        EXPECT_EQ(run(sqlCommand(), arguments, &status), QStringLiteral("N\n-0\n0\n-1.5\n\n")) << csv;
        EXPECT_EQ(status, 0);
    }
}

TEST_F(CommandTest, SqlRefusesStatementsThatWrite)
{
    const QString home = root.makeFolder(QStringLiteral("home"));
    BuildTestSystem(home, test::smallSystem());
    const QString p1 = ProgramFolder(home, QStringLiteral("P1"));
    // Comparing the folder's bytes before and after catches a write that the exit status alone
    // would not reveal.
    const auto before = test::folderBytes(p1);
    // The third statement hides a delete behind a harmless select, so looking at the first
    // statement is not enough. The attach would create a file in the working directory, outside
    // the folder compared; the last check looks for it there.
    for (const QString& statement : {QStringLiteral("delete from [Test_Step.DB]"),
                                     QStringLiteral("update [Test_Step.DB] set [Step_Name] = 'x'"),
                                     QStringLiteral("select 1; delete from [Test_Step.DB]"),
                                     QStringLiteral("drop table [Test_Step.DB]"),
                                     QStringLiteral("attach database 'made-by-sql.db' as x")}) {
        int status = -1;
        const QString out = run(sqlCommand(), {p1, statement}, &status);
        EXPECT_NE(status, 0) << statement.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
    EXPECT_EQ(test::folderBytes(p1), before);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("made-by-sql.db")));
}

TEST_F(CommandTest, SqlRefusesFunctionsAndPragmasThatReachBeyondTheTables)
{
    const QString home = root.makeFolder(QStringLiteral("home"));
    BuildTestSystem(home, test::smallSystem());
    const QString p1 = ProgramFolder(home, QStringLiteral("P1"));
    {
        // The inner block destroys this connection before the command opens the same database
        // file.
        Connection qa;
        qa.openSqliteFile(AppPaths::qaDatabaseFile(), Connection::SqliteMode::Create);
        qa.execute(QStringLiteral("create table TestInfor (IP text)"));
    }
    // The hex() variant shows that a refused function stays refused when nested inside an allowed
    // one.
    const QStringList statements = {QStringLiteral("select fts3_tokenizer('simple')"),
                                    QStringLiteral("select hex(fts3_tokenizer('simple'))"),
                                    QStringLiteral("select load_extension('/tmp/nothing.so')"),
                                    QStringLiteral("pragma writable_schema = 1")};
    // Both kinds of source go through the same list, a Paradox folder and the QA database, so a
    // rule applied to just one of them fails here.
    for (const QStringList& target : {QStringList{p1}, QStringList{QStringLiteral("--qa")}}) {
        for (const QString& statement : statements) {
            int status = -1;
            const QString out = run(sqlCommand(), target + QStringList{statement}, &status);
            EXPECT_EQ(status, 1) << target.first().toStdString() << ": " << statement.toStdString();
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
        // Reading still works on that connection, a describing pragma too.
        int status = -1;
        run(sqlCommand(), target + QStringList{QStringLiteral("select upper('ok'), length(x'00ff')")}, &status);
        EXPECT_EQ(status, 0);
    }
    int status = -1;
    run(sqlCommand(), {QStringLiteral("--qa"), QStringLiteral("pragma table_info(TestInfor)")}, &status);
    EXPECT_EQ(status, 0);
}

// A statement that would run or grow without end is stopped with its reason
// on one line, and the command goes on to answer the next one.
TEST_F(CommandTest, SqlStopsStatementsBeyondItsBounds)
{
    const QString home = root.makeFolder(QStringLiteral("home"));
    BuildTestSystem(home, test::smallSystem());
    const QString p1 = ProgramFolder(home, QStringLiteral("P1"));
    // The first query counts a recursion with no end, so only the one-second timeout can stop it.
    // The second asks for a blob of 1,000,000,000 bytes, more than the 512 MB limit of 536,870,912
    // bytes.
    const struct {
        QStringList arguments;
        const char* reason;
    } cases[] = {
        {{QStringLiteral("--timeout"), QStringLiteral("1"), p1,
          QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c")},
         "the statement ran longer than 1 s and was stopped"},
        {{p1, QStringLiteral("select length(randomblob(1000000000))")},
         "the statement needs more than 512 MB of memory and was stopped"},
    };
    for (const auto& c : cases) {
        QString out, errors;
        // Calls runCommand directly because the reason must be checked in the error text, apart
        // from normal output, which has to stay empty.
        EXPECT_EQ(test::runCommand(sqlCommand(), c.arguments, &out, &errors), 1) << out.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        EXPECT_TRUE(errors.trimmed().endsWith(QString::fromLatin1(c.reason))) << errors.toStdString();
        // No newline is left after trimming, so the reason takes a single line.
        EXPECT_EQ(errors.trimmed().count(QLatin1Char('\n')), 0) << errors.toStdString();
    }
    int status = -1;
    // The same function with 1000 bytes still works: the limit is on memory, not on randomblob.
    // Without an alias the column is headed by the expression.
    EXPECT_EQ(run(sqlCommand(), {p1, QStringLiteral("select length(randomblob(1000))")}, &status),
              QStringLiteral("length(randomblob(1000))\n1000\n"));
    EXPECT_EQ(status, 0);
}

TEST_F(CommandTest, SqlReadsTheQaDatabase)
{
    {
        Connection qa;
        qa.openSqliteFile(AppPaths::qaDatabaseFile(), Connection::SqliteMode::Create);
        qa.execute(QStringLiteral("create table TestInfor (IP text, StationName text)"));
        qa.execute(QStringLiteral("insert into TestInfor values ('10.0.0.7', null)"));
    }
    int status = -1;
    const QString out = run(sqlCommand(), {QStringLiteral("--qa"), QStringLiteral("select * from TestInfor")}, &status);
    EXPECT_EQ(status, 0);
    // The null StationName prints as an empty field after the tab.
    EXPECT_EQ(out, QStringLiteral("IP\tStationName\n10.0.0.7\t\n"));
    const QString refused = run(sqlCommand(), {QStringLiteral("--qa"), QStringLiteral("delete from TestInfor")}, &status);
    EXPECT_NE(status, 0);
}

TEST_F(CommandTest, DemoWritesATestSystemAndPointsTheToolAtIt)
{
    // Home in win.ini has a limited length, so this test uses a short folder directly under /tmp
    // instead of the test root. The first home, ending in "demo", is 19 characters long and fits.
    QTemporaryDir shortDir(QStringLiteral("/tmp/kd-XXXXXX"));
    ASSERT_TRUE(shortDir.isValid());
    const QString home = QDir(shortDir.path()).filePath(QStringLiteral("demo"));
    int status = -1;
    run(demoCommand(), {home}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(GetTestSystemHome(), home);
    const auto logs = LookUpDataSource(QStringLiteral("KorvixData"));
    ASSERT_TRUE(logs.has_value());
    EXPECT_EQ(logs->location, LogFolder(home));
    const auto qa = LookUpDataSource(QStringLiteral("QAData"));
    ASSERT_TRUE(qa.has_value());
    EXPECT_EQ(qa->kind, DataSourceEntry::Kind::Access);

    Connection c;
    // Opening by data source name shows that the registration the command wrote can really be
    // used, not just looked up.
    c.open(QStringLiteral("QAData"));
    RecordSet rs;
    rs.open(QStringLiteral("select * from TPInformation"), c);
    EXPECT_EQ(rs.fieldCount(), 8);
    // The same connection now moves to the system folder, and the record set is opened again on
    // it. The three catalogue rows match the three program names expected at the end.
    c.openParadoxFolder(SystemFolder(home));
    rs.open(QStringLiteral("Select * from [TPS_Manager.DB]"), c);
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_FALSE(QDir(LogFolder(home)).entryList({QStringLiteral("*_1.db")}, QDir::Files).isEmpty());

    // A home longer than win.ini's Home can hold is written, but Home is left
    // for the caller to point at it through a shorter path.
    const QString deep = QDir(shortDir.path()).filePath(QString(60, QLatin1Char('x')));
    QStringList filled;
    // The callback receives the home and the names of its programs. It must run even though Home
    // could not be set, since the caller then has to provide the shorter path.
    const QString out = run(demoCommand([&](const QString& h, const QStringList& programs) {
                                filled = programs;
                                EXPECT_EQ(h, deep);
                            }),
                            {deep}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("Home was not set")));
    // Home still names the first demo system: a home that does not fit is not stored cut short.
    EXPECT_EQ(GetTestSystemHome(), home);
    EXPECT_TRUE(QFileInfo::exists(SystemFolder(deep) + QStringLiteral("TPS_Manager.DB")));
    EXPECT_EQ(filled, (QStringList{QStringLiteral("ATX650-A01"), QStringLiteral("ADP90-B02"), QStringLiteral("SRV1200-C03")}));
}

}  // namespace
