/*
 * Tests SQL access to Paradox table folders: record sets, transactions, the commit that replaces
 * table files, and the conversion of field values. Statements run through a Connection, and their
 * effect is then checked on disk, either by reading the tables back with the pxlib oracle or by
 * comparing folder bytes taken before and after. Tests based on RecordSetTest start from a newly
 * built system in which P1 holds unkeyed tables and P2 keyed ones; derived fixtures add parameters
 * or a table of many field types. The rewrite stage hook is shared by the whole process, so it has
 * to be cleared after each test. The last tests need no database and check number and text
 * conversion alone.
 */
#include "TestSystems.h"

#include "PxlibOracle.h"
#include "TestRoot.h"

#include "app/AppPaths.h"
#include "app/DsnRegistry.h"
#include "tsdb/AtomicRewrite.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/FieldValue.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/TestSystemBuilder.h"
#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/TableHeader.h"
#include "tsdb/paradox/TableWriter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>

#include <cmath>

using namespace korvix;
using namespace korvix::tsdb;
using korvix::test::folderBytes;
namespace pxlib = korvix::test::pxlib;

namespace {

// The tests count on the rows smallSystem() provides: in P1, 4 records in Test_Step.DB and 10 in
// 4100_Func_DataValue.DB; in P2, 5 in the latter. A change to that description changes the
// expected numbers throughout.
class RecordSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = root.makeFolder(QStringLiteral("home"));
        BuildTestSystem(home, test::smallSystem());
        p1 = ProgramFolder(home, QStringLiteral("P1"));
        p2 = ProgramFolder(home, QStringLiteral("P2"));
    }
    // Runs even when an assertion leaves a test early. The fault test's hook refers to that test's
    // local counter, so a hook left behind would use a dead variable in a later test.
    void TearDown() override { AtomicRewrite::setStageHook({}); }

    std::string file(const QString& folder, const char* name) const
    {
        return QDir(folder).filePath(QString::fromLatin1(name)).toStdString();
    }

    test::ScopedTestRoot root;
    QString home, p1, p2;
};

// Walks the whole set and leaves the cursor past the last row, so a caller must call moveFirst()
// before it reads fields again. A Null comes back as empty text and cannot be told from a stored
// empty string here.
QStringList column(RecordSet& rs, int position)
{
    QStringList out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        out << rs.field(position).toTextOrEmpty();
    return out;
}

TEST_F(RecordSetTest, StaticRecordSetIsAnExactSnapshotInStoredOrder)
{
    Connection c;
    c.openParadoxFolder(p1);
    RecordSet rs;
    rs.open(QStringLiteral("Select * from [Test_Step.DB]"), c);
    EXPECT_EQ(rs.recordCount(), 4);  // the Null-named slot is a row too
    EXPECT_EQ(rs.fieldCount(), 13);
    EXPECT_EQ(rs.fieldName(1), QStringLiteral("Step Index"));
    EXPECT_EQ(column(rs, 4), (QStringList{QStringLiteral("Set Up Function"), QString(), QStringLiteral("HOLD UP TEST"),
                                         QStringLiteral("AC NOISE")}));
    // column() left the cursor at the end. The second row is the one whose name is Null, which the
    // list above could show only as empty text.
    rs.moveFirst();
    rs.moveNext();
    EXPECT_TRUE(rs.field(4).isNull());
    // toText() refuses a Null, where toTextOrEmpty() accepts it.
    EXPECT_THROW(rs.field(4).toText(), DataError);
    EXPECT_THROW(rs.field(1).toInt(), DataError);
    rs.moveNext();
    EXPECT_EQ(rs.field(1).toInt(), 2);
    EXPECT_EQ(rs.field(11).toInt(), 2);
    EXPECT_EQ(rs.field(QStringLiteral("step index")).toInt(), 2);  // names ignore case
    EXPECT_EQ(rs.field(10).toText(), QStringLiteral("Full load"));
    EXPECT_THROW(rs.field(QStringLiteral("no such column")), DataError);
    // Thirteen fields have positions 0 to 12, so 13 is the first one out of range.
    EXPECT_THROW(rs.field(13), DataError);
    rs.moveNext();
    // From the third row, the first move reaches the fourth and last row and this one goes past
    // it, where reading any field must throw.
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.field(0), DataError);
}

TEST_F(RecordSetTest, ColumnPositionIgnoresCaseAndNamesTheTableOfAMissingColumn)
{
    Connection c;
    c.openParadoxFolder(p1);
    RecordSet rs;
    rs.open(QStringLiteral("Select * from [Test_Step.DB]"), c);
    EXPECT_EQ(rs.fieldPosition(QStringLiteral("STEP INDEX")), 1);
    // fieldPosition() reports a missing column as -1 and leaves the decision to its caller;
    // ColumnPosition() turns the same case into an error carrying the table name it was given.
    EXPECT_EQ(rs.fieldPosition(QStringLiteral("Show_Page")), -1);
    EXPECT_EQ(ColumnPosition(rs, QStringLiteral("step index"), QStringLiteral("Test_Step.DB")), 1);
    try {
        ColumnPosition(rs, QStringLiteral("Show_Page"), QStringLiteral("Test_Step.DB"));
        ADD_FAILURE() << "a missing column was given a position";
    } catch (const DataError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("The table Test_Step.DB has no column Show_Page"));
    }
}

TEST_F(RecordSetTest, OrderByAndBoundParametersSelectRows)
{
    Connection c;
    c.openParadoxFolder(p1);
    RecordSet rs;
    // The values bind to the question marks from left to right: 2 to the step index, the pattern
    // to the name.
    rs.open(QStringLiteral("Select * from [4100_Func_DataValue.DB] where [Test Step Index] = ? and [Parameter Name] like ? "
                           "order by [Load No] desc, [Parameter Name]"),
            c, CursorType::Static, LockType::ReadOnly, {2, QStringLiteral("Vdc%")});
    ASSERT_EQ(rs.recordCount(), 4);
    // The names repeat as Max, Min, Max, Min because the load number sorts first, descending, and
    // the name orders only the rows within one load.
    EXPECT_EQ(column(rs, 4), (QStringList{QStringLiteral("Vdc_Max"), QStringLiteral("Vdc_Min"), QStringLiteral("Vdc_Max"),
                                         QStringLiteral("Vdc_Min")}));
    EXPECT_EQ(column(rs, 6), (QStringList{QStringLiteral("12.6"), QString(), QStringLiteral("5.25"), QStringLiteral("4.75")}));
}

// One spelling of a table name in a statement. The label becomes part of the test's name, so it
// may hold only letters, digits and underscores.
struct NameCase {
    const char* label;
    const char* sql;
    int rows;  // -1: the statement fails with "no such table"
};

// GoogleTest prints parameters through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    return out << c.label;
}

class TableNameTest : public RecordSetTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TableNameTest, BindsTheFileOfThatNameIgnoringCase)
{
    Connection c;
    c.openParadoxFolder(p1);
    RecordSet rs;
    if (GetParam().rows < 0) {
        try {
            rs.open(QString::fromUtf8(GetParam().sql), c);
            FAIL() << "opened";
        } catch (const DataError& e) {
            // The start of the message is checked because a syntax error also arrives as a
            // DataError, and it would mean that the name had been split into SQL.
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("no such table"))) << e.description().toStdString();
        }
    } else {
        rs.open(QString::fromUtf8(GetParam().sql), c);
        EXPECT_EQ(rs.recordCount(), GetParam().rows);
    }
    // Nothing outside the folder was touched and no table was created.
    EXPECT_EQ(folderBytes(p1).size(), 2u);
}

// The two injection cases are each one quoted identifier: a closing bracket means nothing inside
// double quotes, and a doubled quote stands for one quote character. The rest of the text
// therefore belongs to the name and never runs. The two-name case binds a single file under two
// spellings within one statement and joins each of its four rows to itself.
INSTANTIATE_TEST_SUITE_P(
    Names, TableNameTest,
    ::testing::Values(NameCase{"brackets", "Select * from [Test_Step.DB]", 4},
                      NameCase{"lowercase", "select * from [test_step.db]", 4},
                      NameCase{"without_extension", "select * from Test_Step", 4},
                      NameCase{"quoted_upper", "select * from \"TEST_STEP\"", 4},
                      NameCase{"two_names_one_file", "select * from [Test_Step.DB] a, test_step b where a.[Item_No] = b.Item_No", 4},
                      NameCase{"missing", "select * from [Nope.DB]", -1},
                      NameCase{"parent_folder", "select * from [../P2/Test_Step.DB]", -1},
                      NameCase{"bracket_injection", "select * from \"x]; drop table y; --\"", -1},
                      NameCase{"quote_injection", "select * from \"Test_Step.DB\"\" where 1=1 --\"", -1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RecordSetTest, QuoteIdentifierKeepsHostileNamesWhole)
{
    for (const QString& hostile : {QStringLiteral("x]; drop"), QStringLiteral("a\"b"), QStringLiteral("'; delete from t; --"),
                                   QStringLiteral("Test_Step.DB\" where 0=1 --")}) {
        Connection c;
        c.openParadoxFolder(p1);
        try {
            c.execute(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(hostile)));
            FAIL() << "a table named " << hostile.toStdString() << " was found";
        } catch (const DataError& e) {
            // The message must repeat the name unchanged. Had the quoting ended early, SQLite
            // would complain about a shorter name or about the syntax.
            EXPECT_EQ(e.description(), QStringLiteral("no such table: ") + hostile);
        }
    }
    // A zero character cannot be carried inside an identifier, so quoting refuses it instead of
    // cutting the name short.
    EXPECT_THROW(quoteIdentifier(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), DataError);
    EXPECT_EQ(pxlib::readAll(file(p1, "Test_Step.DB")).size(), 4u);
}

TEST_F(RecordSetTest, HostileParameterValuesAreOnlyValues)
{
    Connection c;
    c.openParadoxFolder(p1);
    // Pasted into the SQL between quotes, this text would make the condition true for every row
    // and empty the table. As a bound value it equals no parameter name, so all 10 rows stay.
    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Parameter Name] = ?"),
              {QStringLiteral("x' or '1'='1")});
    RecordSet rs;
    rs.open(QStringLiteral("Select * from [4100_Func_DataValue.DB]"), c);
    EXPECT_EQ(rs.recordCount(), 10);
}

TEST_F(RecordSetTest, LimitReadsOnlyWhatItReturns)
{
    // The log table is large enough to tell a query that stops early from one that reads
    // everything: 3000 records against a limit of 30.
    tsdb::TestSystemDescription description;
    tsdb::LogTableDescription log;
    log.program = QStringLiteral("BIG");
    log.day = QDate(2020, 3, 1);
    log.columns = {QStringLiteral("A"), QStringLiteral("B")};
    for (int i = 0; i < 3000; ++i)
        log.rows.push_back({double(i), double(i) / 2});
    description.logs.push_back(log);
    BuildTestSystem(home, description);

    Connection c;
    c.openParadoxFolder(LogFolder(home));
    RecordSet rs;
    rs.open(QStringLiteral("select * from [BIG_20200301_1] limit 30"), c);
    EXPECT_EQ(rs.recordCount(), 30);
    // One record beyond the limit is tolerated, as a reader may step ahead before the statement
    // stops.
    EXPECT_LE(c.recordsReadFromFiles(), 31u);
    rs.open(QStringLiteral("select count(*) from [BIG_20200301_1.db]"), c);
    EXPECT_EQ(rs.field(0).toInt(), 3000);
    // The counter runs on over the life of the connection: the 30 records of the first query plus
    // the 3000 that the count has to visit.
    EXPECT_GE(c.recordsReadFromFiles(), 3030u);
}

TEST_F(RecordSetTest, AddNewWhilePendingSavesThePendingRow)
{
    Connection c;
    c.openParadoxFolder(p1);
    RecordSet rs;
    rs.open(QStringLiteral("Select * from [4100_Func_DataValue.DB]"), c, CursorType::Static, LockType::Optimistic);
    const int before = rs.recordCount();
    // There is no update() inside the loop: the second and third addNew() save the rows before
    // them, and only the last row depends on the update() after the loop.
    for (int i = 1; i <= 3; ++i) {
        rs.addNew();
        rs.setField(0, 3);
        rs.setField(4, QStringLiteral("New_%1").arg(i));
        rs.setField(5, i);
        rs.setField(6, i * 1.5);
    }
    rs.update();
    rs.update();  // nothing pending: no fourth row

    const auto rows = pxlib::readAll(file(p1, "4100_Func_DataValue.DB"));
    ASSERT_EQ(rows.size(), std::size_t(before + 3));
    // New rows follow the existing ones, so `before` is the index of the first added row and
    // `before + 2` that of the third, whose value is 3 * 1.5 = 4.5.
    EXPECT_EQ(rows[before][4], "New_1");
    EXPECT_EQ(rows[before + 2][4], "New_3");
    EXPECT_EQ(rows[before + 2][6], "4.5");
    EXPECT_EQ(rows[before + 2][1], "<null>");  // unassigned fields stay Null
}

// A real taken as it is stored must be the one its field gives, for every
// kind of value a row holds: as SQLite gave it, or added to the record set.
TEST_F(RecordSetTest, StoredRealIsTheFieldsOwn)
{
    Connection c;
    c.openParadoxFolder(p1);
    RecordSet values;
    // One column for each kind of value SQLite can return: reals, an integer, texts, Null and a
    // blob. 9e999 is beyond the range of a double, so SQLite makes it an infinity.
    values.open(QStringLiteral("SELECT 1.5, -0.0, 2, 'x', '3.5', NULL, 9e999, x'00'"), c, CursorType::Static,
                LockType::ReadOnly);
    ASSERT_FALSE(values.eof());
    // Both sides are optionals, so a column for which neither gives a real also counts as
    // agreement; the checks below fix which columns those are.
    for (int i = 0; i < values.fieldCount(); ++i)
        EXPECT_EQ(values.storedReal(i), values.field(i).storedReal()) << "column " << i;
    EXPECT_EQ(values.storedReal(0), 1.5);
    EXPECT_FALSE(values.storedReal(2).has_value());  // a whole number is no real
    EXPECT_FALSE(values.storedReal(6).has_value());  // nor is an infinity
    EXPECT_THROW(values.storedReal(99), DataError);

    RecordSet rs;
    rs.open(QStringLiteral("Select * from [4100_Func_DataValue.DB]"), c, CursorType::Static, LockType::Optimistic);
    rs.addNew();
    rs.setField(0, 3);
    rs.setField(4, QStringLiteral("New"));
    rs.setField(6, 4.5);
    rs.update();
    int rows = 0;
    // Counts moves and stops one short of the record count, which leaves the cursor on the last
    // row, the one just added. With 11 records that is ten moves.
    for (rs.moveFirst(); rows + 1 < rs.recordCount(); rs.moveNext())
        ++rows;
    EXPECT_EQ(rs.storedReal(6), 4.5);
    EXPECT_EQ(rs.storedReal(0), rs.field(0).storedReal());
    // One more move goes past the last row, where storedReal() has to throw as field() does.
    rs.moveNext();
    EXPECT_THROW(rs.storedReal(6), DataError);
}

TEST_F(RecordSetTest, ReadOnlyRecordSetsRefuseToAppend)
{
    Connection c;
    c.openParadoxFolder(p1);
    RecordSet rs;
    rs.open(QStringLiteral("Select * from [Test_Step.DB]"), c);
    // Opened without a lock type, the record set refuses at addNew(). The one below is opened as
    // Optimistic, accepts addNew() and refuses only at update(), so callers need to expect an
    // error from either call.
    EXPECT_THROW(rs.addNew(), DataError);
    RecordSet joined;
    joined.open(QStringLiteral("Select [Step_Name] from [Test_Step.DB]"), c, CursorType::Dynamic, LockType::Optimistic);
    joined.addNew();
    EXPECT_THROW(joined.update(), DataError);
    EXPECT_EQ(pxlib::readAll(file(p1, "Test_Step.DB")).size(), 4u);
}

TEST_F(RecordSetTest, TransactionWritesNothingUntilCommit)
{
    const auto before = folderBytes(p1);
    Connection c;
    c.openParadoxFolder(p1);
    c.beginTransaction();
    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = ?"), {2});
    c.execute(QStringLiteral("INSERT INTO [Test_Step.DB] ([Item_No], [Step Index], [Step_Name]) VALUES (?, ?, ?)"),
              {9, 4, QStringLiteral("OLP TEST")});
    RecordSet rs;
    rs.open(QStringLiteral("Select * from [4100_Func_DataValue.DB]"), c);
    // Five of the ten rows belong to step 2. The open transaction shows them as gone while the
    // files still hold all ten.
    EXPECT_EQ(rs.recordCount(), 5);  // the connection sees its own changes
    EXPECT_EQ(folderBytes(p1), before);
    c.rollbackTransaction();
    EXPECT_EQ(folderBytes(p1), before);

    // The same two statements again after the rollback. Had the first insert survived it, the step
    // table would end with six rows instead of five.
    c.beginTransaction();
    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = ?"), {2});
    c.execute(QStringLiteral("INSERT INTO [Test_Step.DB] ([Item_No], [Step Index], [Step_Name]) VALUES (?, ?, ?)"),
              {9, 4, QStringLiteral("OLP TEST")});
    c.commitTransaction();
    EXPECT_EQ(pxlib::readAll(file(p1, "4100_Func_DataValue.DB")).size(), 5u);
    const auto steps = pxlib::readAll(file(p1, "Test_Step.DB"));
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps.back()[4], "OLP TEST");  // unkeyed: new rows at the end
    EXPECT_EQ(steps[1][4], "<null>");        // stored order kept
}

TEST_F(RecordSetTest, ConcurrentChangeIsNotOverwritten)
{
    Connection first, second;
    first.openParadoxFolder(p1);
    second.openParadoxFolder(p1);
    first.beginTransaction();
    // The first connection has to touch the table before the second one changes it; its commit
    // then finds a file that is no longer the one it read.
    first.execute(QStringLiteral("DELETE FROM [Test_Step.DB] WHERE [Step Index] = 1"));
    second.execute(QStringLiteral("DELETE FROM [Test_Step.DB] WHERE [Step Index] = 3"));
    const auto afterSecond = folderBytes(p1);
    EXPECT_THROW(first.commitTransaction(), DataError);
    EXPECT_EQ(folderBytes(p1), afterSecond);
    // Three of four rows remain: only the second connection's delete took effect, and the refused
    // commit did not bring back its row.
    EXPECT_EQ(pxlib::readAll(file(p1, "Test_Step.DB")).size(), 3u);
}

TEST_F(RecordSetTest, CloseWithoutCommitDiscards)
{
    const auto before = folderBytes(p1);
    {
        Connection c;
        c.openParadoxFolder(p1);
        c.beginTransaction();
        c.execute(QStringLiteral("DELETE FROM [Test_Step.DB]"));
    }
    EXPECT_EQ(folderBytes(p1), before);
}

TEST_F(RecordSetTest, AutocommitStatementIsItsOwnTransaction)
{
    Connection c;
    c.openParadoxFolder(p1);
    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 0"));
    // Read through pxlib between the two statements, which shows that the delete was on disk as
    // soon as execute() returned: four rows had step 0.
    EXPECT_EQ(pxlib::readAll(file(p1, "4100_Func_DataValue.DB")).size(), 6u);
    c.execute(QStringLiteral("UPDATE [4100_Func_DataValue.DB] SET [Value] = ? WHERE [Parameter Name] = 'Vin'"), {QStringLiteral("115")});
    const auto rows = pxlib::readAll(file(p1, "4100_Func_DataValue.DB"));
    // The updated row is still second, so a rewrite of an unkeyed table does not move the rows it
    // changes.
    EXPECT_EQ(rows[1][4], "Vin");
    EXPECT_EQ(rows[1][6], "115");
    // The kept copies are in the tool's data folder, never beside the tables.
    EXPECT_EQ(folderBytes(p1).size(), 2u);
    int kept = 0;
    for (QDirIterator it(AppPaths::dataFolder(), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++kept;
    // Two statements rewrote the table, so at least two copies are expected; a lower bound is used
    // because the folder may hold other files as well.
    EXPECT_GE(kept, 2);
}

TEST_F(RecordSetTest, FailedStatementSpoilsTheTransaction)
{
    const auto before = folderBytes(p1);
    Connection c;
    c.openParadoxFolder(p1);
    c.beginTransaction();
    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 2"));
    // Text that is no number cannot go into the [Load No] column. The delete before it succeeded,
    // yet the commit must throw too, or half of the intended change would be saved.
    EXPECT_THROW(c.execute(QStringLiteral("INSERT INTO [4100_Func_DataValue.DB] ([Load No]) VALUES ('not a number')")), DataError);
    EXPECT_THROW(c.commitTransaction(), DataError);
    EXPECT_EQ(folderBytes(p1), before);
}

TEST_F(RecordSetTest, KeyedTableIsRewrittenInKeyOrderWithItsIndex)
{
    Connection c;
    c.openParadoxFolder(p2);
    // The first six values form the key. Zeros and a name that sorts early put the record in
    // front, although it was inserted last.
    c.execute(QStringLiteral("INSERT INTO [4100_Func_DataValue.DB] VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {0, 0, 0, 0, QStringLiteral("AAA_FIRST"), 0, QStringLiteral("x")});
    // Read through the rebuilt primary index, so both files must agree.
    const auto rows = pxlib::readAllWithIndex(file(p2, "4100_Func_DataValue.DB"), file(p2, "4100_Func_DataValue.PX"));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][4], "AAA_FIRST");
    // Only the first key column is compared, and equal neighbours are allowed because the later
    // key columns may tell them apart.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(std::stoi(rows[i - 1][0]), std::stoi(rows[i][0]));
    EXPECT_EQ(rows.back()[4], "Which_Load");

    // A duplicate key is refused and nothing changes.
    const auto before = folderBytes(p2);
    // Repeats all six key values and changes only the seventh, so it is a duplicate even though
    // the record differs.
    EXPECT_THROW(c.execute(QStringLiteral("INSERT INTO [4100_Func_DataValue.DB] VALUES (0, 0, 0, 0, 'AAA_FIRST', 0, 'y')")),
                 DataError);
    EXPECT_EQ(folderBytes(p2), before);
}

TEST_F(RecordSetTest, KeyFieldCountTellsTheLeadingKeyColumns)
{
    Connection keyed;
    keyed.openParadoxFolder(p2);
    EXPECT_EQ(keyed.keyFieldCount(QStringLiteral("4100_func_datavalue")), 6);  // not bound yet
    RecordSet rs;
    rs.open(QStringLiteral("Select * from [Test_Step.DB]"), keyed);
    // Asked again once a statement has bound a table, so the answer is checked both before and
    // after binding.
    EXPECT_EQ(keyed.keyFieldCount(QStringLiteral("Test_Step.DB")), 1);
    EXPECT_THROW(keyed.keyFieldCount(QStringLiteral("Missing.DB")), DataError);
    Connection unkeyed;
    unkeyed.openParadoxFolder(p1);
    // A table without a key answers 0, whereas a missing table throws.
    EXPECT_EQ(unkeyed.keyFieldCount(QStringLiteral("Test_Step.DB")), 0);
}

TEST_F(RecordSetTest, TableInfoMatchesNamesAsStatementsDoAndCountsRecords)
{
    Connection c;
    c.openParadoxFolder(p1);
    RecordSet all;
    all.open(QStringLiteral("Select * from [4100_Func_DataValue.DB]"), c);
    // The expected count comes from reading every row through another connection, so it does not
    // rest on the tableInfo() call under test.
    const int rows = all.recordCount();
    all.close();

    // Not bound yet, another case and without ".DB": read from the file.
    Connection fresh;
    fresh.openParadoxFolder(p1);
    const auto unbound = fresh.tableInfo(QStringLiteral("4100_FUNC_DATAVALUE"));
    ASSERT_TRUE(unbound.has_value());
    EXPECT_EQ(int(unbound->recordCount), rows);
    EXPECT_EQ(unbound->fields.size(), 7u);

    // Bound by a LIMIT statement that read only a few records: still the whole count.
    RecordSet few;
    few.open(QStringLiteral("Select * from [4100_Func_DataValue.DB] LIMIT 2"), fresh);
    EXPECT_EQ(few.recordCount(), 2);
    const auto bound = fresh.tableInfo(QStringLiteral("4100_Func_DataValue.DB"));
    ASSERT_TRUE(bound.has_value());
    EXPECT_EQ(int(bound->recordCount), rows);

    // An unknown table is an empty result here and not an exception, unlike in keyFieldCount(). A
    // name with a path in it is treated as unknown too.
    EXPECT_FALSE(fresh.tableInfo(QStringLiteral("Missing")).has_value());
    EXPECT_FALSE(fresh.tableInfo(QStringLiteral("../Test_Step.DB")).has_value());
}

struct FaultCase {
    const char* label;
    AtomicRewrite::Stage stage;
    int occurrence;  // which call at that stage fails (1 = first)
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c)
{
    return out << c.label;
}

class AtomicRewriteFaultTest : public RecordSetTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AtomicRewriteFaultTest, AnyFailureLeavesEveryOriginalByteIdentical)
{
    const auto before = folderBytes(p2);
    int calls = 0;
    AtomicRewrite::setStageHook([&](AtomicRewrite::Stage stage, const std::filesystem::path&) {
        // The counter moves only for calls at the chosen stage, since the left side is tested
        // first. Comparing for equality makes the hook throw once, so later calls at that stage,
        // for instance while files are being put back, go through.
        if (stage == GetParam().stage && ++calls == GetParam().occurrence)
            throw DataError(QStringLiteral("injected failure"));
    });
    Connection c;
    c.openParadoxFolder(p2);
    c.beginTransaction();
    // Two tables are changed so that the commit has several files to replace and can fail with
    // only some of them done.
    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1"));
    c.execute(QStringLiteral("UPDATE [Test_Step.DB] SET [Step_Name] = 'RENAMED'"));
    try {
        c.commitTransaction();
        FAIL() << "the commit succeeded";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("injected failure")));
    }
    // Compares the folder's whole content and not just its rows, so a table rewritten with the
    // same records but other bytes would fail as well.
    EXPECT_EQ(folderBytes(p2), before);  // no new, temporary or restored file left either
    EXPECT_TRUE(AtomicRewrite::journalsIn(p2.toStdString()).empty());
    EXPECT_TRUE(test::subfolders(p2).isEmpty());
    // A failed commit also ends the transaction; that is why the delete further down runs as a
    // statement of its own.
    EXPECT_FALSE(c.inTransaction());

    // The connection goes on working after the failure.
    AtomicRewrite::setStageHook({});
    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1"));
    EXPECT_EQ(pxlib::readAll(file(p2, "4100_Func_DataValue.DB")).size(), 3u);
}

// The label tells which moment a case stands for. An occurrence of 2 lets the first call at that
// stage pass, so the failure comes when part of the work is already done and has to be undone.
INSTANTIATE_TEST_SUITE_P(Stages, AtomicRewriteFaultTest,
                         ::testing::Values(FaultCase{"after_writing", AtomicRewrite::Stage::Written, 1},
                                           FaultCase{"before_first_rename", AtomicRewrite::Stage::BeforeRename, 1},
                                           FaultCase{"between_renames", AtomicRewrite::Stage::BeforeRename, 2},
                                           FaultCase{"after_first_rename", AtomicRewrite::Stage::Renamed, 1},
                                           FaultCase{"after_last_rename", AtomicRewrite::Stage::Renamed, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RecordSetTest, CodecRefusalIsAMessageAndChangesNothing)
{
    const QString folder = root.makeFolder(QStringLiteral("refused"));
    // Works on copies because the test attempts a delete. The files beside C.DB are copied with
    // it, since the refusal expected below is about its secondary indexes.
    for (const char* name : {"C.DB", "C.PX", "C.X02", "C.X03", "C.Y02", "C.Y03", "encrypted.db"})
        ASSERT_TRUE(QFile::copy(test::fixturePath(QStringLiteral("paradox/") + QLatin1String(name)),
                                QDir(folder).filePath(QLatin1String(name))));
    const auto before = folderBytes(folder);
    Connection c;
    c.openParadoxFolder(folder);
    RecordSet rs;
    rs.open(QStringLiteral("select * from [c.db]"), c);
    // Secondary indexes do not prevent reading; only the rewrite is refused.
    EXPECT_EQ(rs.recordCount(), 3);
    try {
        c.execute(QStringLiteral("DELETE FROM [C.DB] WHERE C = 1"));
        FAIL() << "a table with secondary indexes was rewritten";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("secondary index"))) << e.description().toStdString();
    }
    // The encrypted table is refused already on reading, and the folder must still be unchanged
    // after both refusals.
    EXPECT_THROW(rs.open(QStringLiteral("select * from encrypted"), c), DataError);
    EXPECT_EQ(folderBytes(folder), before);
}

// A table of every field type the writer knows, some blank: what a query
// streams from the file (fields decoded as SQLite asks for them) equals what
// it reads once the table is held in memory (whole records decoded).
class FieldTypeTableTest : public RecordSetTest {
protected:
    // For the kinds set up by hand below: the number goes into `integer`, except for a timestamp,
    // which uses `real`.
    static px::Value of(px::Value::Kind kind, std::int64_t integer, double real = 0.0)
    {
        px::Value v;
        v.kind = kind;
        v.integer = integer;
        v.real = real;
        return v;
    }
    // Has to run before a test uses `folder` or `table`. Values follow from the row number, and
    // the reals are multiples of 1/8, 1/2 or 1/4, which a double holds exactly, so tests can
    // compare them without a tolerance.
    void write(int rows)
    {
        folder = root.makeFolder(QStringLiteral("types"));
        using T = px::FieldType;
        px::TableDefinition definition;
        definition.fields = {{"Name", T::Alpha, 12},   {"Short", T::Short, 2},    {"Long", T::Long, 4},
                       {"Number", T::Number, 8}, {"Money", T::Currency, 8}, {"Flag", T::Logical, 1},
                       {"Day", T::Date, 4},      {"At", T::Time, 4},        {"When", T::Timestamp, 8},
                       {"Fixed", T::Bcd, 2},     {"Raw", T::Bytes, 3},      {"Serial", T::AutoInc, 4}};
        using K = px::Value::Kind;
        std::vector<px::Record> records;
        for (int r = 0; r < rows; ++r) {
            // Rows 4, 9, 14 and so on hold a default value in every field.
            if (r % 5 == 4) {  // a blank record
                records.push_back(px::Record(definition.fields.size()));
                continue;
            }
            px::Value raw;
            raw.kind = K::Bytes;
            // The length is given because the second byte is zero and would end a plain literal.
            // With the letter this makes the three bytes of the Raw field.
            raw.text = std::string("\x01\x00", 2) + char('a' + r % 26);
            // Must follow the field order of the definition above. Row 3, for example, becomes
            // n"3, -3, -300000, -0.375, 4.5 and so on, ending in serial 4.
            records.push_back({px::Value::ofText("n\"" + std::to_string(r)), px::Value::ofInteger(r % 2 ? -r : r),
                               px::Value::ofInteger(-100000L * r), px::Value::ofReal(r * -0.125),
                               px::Value::ofReal(r * 1.5), of(K::Logical, r % 2), of(K::Date, 738000 + r),
                               of(K::Time, 1000L * r + 7), of(K::Timestamp, 0, 63e12 + r * 1000.0),
                               px::Value::ofReal(r + 0.25), raw, px::Value::ofInteger(r + 1)});
        }
        table = QDir(folder).filePath(QStringLiteral("Types.DB"));
        px::createTable(definition, records, {table.toStdString(), {}});
    }
    // Collects raw values and not their text, so that a Null stays different from an empty string.
    // The cursor ends past the last row.
    static std::vector<QVariantList> rowsOf(RecordSet& rs)
    {
        std::vector<QVariantList> out;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            QVariantList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row << rs.field(i).raw();
            out.push_back(row);
        }
        return out;
    }
    QString folder, table;
};

TEST_F(FieldTypeTableTest, StreamedValuesEqualThoseOfTheTableHeldInMemory)
{
    write(40);
    Connection c;
    c.openParadoxFolder(folder);
    RecordSet rs;
    rs.open(QStringLiteral("select * from Types"), c);
    const auto streamed = rowsOf(rs);
    ASSERT_EQ(streamed.size(), 40u);
    // Asks for the columns in another order than the file stores them and filters on one it does
    // not return, so fields have to be found by position and not by reading on.
    rs.open(QStringLiteral("select [Fixed], [Short], [Name] from Types where [Long] < -3000000"), c);
    const auto filtered = rowsOf(rs);

    c.beginTransaction();
    c.execute(QStringLiteral("DELETE FROM Types WHERE [Serial] = 1"));  // now held in memory, less the first row
    rs.open(QStringLiteral("select * from Types"), c);
    // Serial 1 belongs to row 0, so the remaining rows must equal the streamed ones from the
    // second on.
    EXPECT_EQ(rowsOf(rs), std::vector<QVariantList>(streamed.begin() + 1, streamed.end()));
    rs.open(QStringLiteral("select [Fixed], [Short], [Name] from Types where [Long] < -3000000"), c);
    EXPECT_EQ(rowsOf(rs), filtered);
    c.rollbackTransaction();

    ASSERT_EQ(filtered.size(), 7u);  // rows 31..39, less the blank ones
    // Row 31 is odd, so its Short is negative, and its Fixed is 31 + 0.25.
    EXPECT_EQ(filtered[0], (QVariantList{31.25, qlonglong(-31), QStringLiteral("n\"31")}));
    const QVariantList& third = streamed[3];
    EXPECT_EQ(third[1], QVariant(qlonglong(-3)));
    EXPECT_EQ(third[2], QVariant(qlonglong(-300000)));
    EXPECT_EQ(third[3], QVariant(-0.375));
    EXPECT_EQ(third[4], QVariant(4.5));
    EXPECT_EQ(third[11], QVariant(qlonglong(4)));
    for (int i = 0; i < 11; ++i)  // the auto-increment field is numbered even when blank
        EXPECT_TRUE(FieldValue(streamed[4][i]).isNull()) << i;
}

// Damage in a field the query does not ask for, in a record its WHERE drops,
// still ends the statement with the codec's description.
TEST_F(FieldTypeTableTest, DamageInAFieldNotAskedForStillEndsTheStatement)
{
    write(12);
    const auto header = px::TableHeader::read(table.toStdString());
    // The widths of the seven fields stored before the Time field, 39 bytes in all; it has to
    // follow any change to the definition in write().
    const int atOffset = 12 + 2 + 4 + 8 + 8 + 1 + 4;  // the Time field
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Skips the six bytes ahead of the first record of block 1 and then seven records, which lands
    // in the eighth, the one the message below calls record 8.
    ASSERT_TRUE(f.seek(qint64(header.blockOffset(1)) + 6 + 7 * header.recordSize + atOffset));
    ASSERT_EQ(f.write(QByteArray("\xff\xff\xff\xff", 4)), 4);
    // Closing flushes the damaged bytes to disk before the connection opens the table.
    f.close();
    Connection c;
    c.openParadoxFolder(folder);
    RecordSet rs;
    rs.open(QStringLiteral("select [Name] from Types limit 7"), c);  // the damage lies beyond the limit
    EXPECT_EQ(rs.recordCount(), 7);
    try {
        // Only row 0 has a Short of 0. The damaged row holds -7, so the condition drops it, and
        // its time is not selected either; the statement must fail all the same.
        rs.open(QStringLiteral("select [Name] from Types where [Short] = 0"), c);
        FAIL() << "read " << rs.recordCount() << " rows past a damaged time";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("not within one day"))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QStringLiteral("record 8"))) << e.description().toStdString();
    }
}

TEST_F(RecordSetTest, DamagedTableEndsTheStatementWithTheCodecsDescription)
{
    const QString folder = root.makeFolder(QStringLiteral("damaged"));
    const QString name = QDir(folder).filePath(QStringLiteral("Test_Step.DB"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(file(p1, "Test_Step.DB")), name));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cuts away about half of the file while its header stays; the extra 7 bytes keep the cut off
    // a round boundary.
    ASSERT_TRUE(f.resize(f.size() / 2 + 7));
    f.close();
    Connection c;
    c.openParadoxFolder(folder);
    RecordSet rs;
    try {
        rs.open(QStringLiteral("Select * from [Test_Step.DB]"), c);
        FAIL() << "a truncated table read as " << rs.recordCount() << " rows";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("Test_Step.DB"))) << e.description().toStdString();
    }
    // Writing must be refused too: a rewrite from what is left would make the loss of the other
    // records permanent.
    EXPECT_THROW(c.execute(QStringLiteral("DELETE FROM [Test_Step.DB]")), DataError);
}

TEST_F(RecordSetTest, ConnectionsOpenByDataSourceName)
{
    ASSERT_TRUE(RegisterParadoxDsn(QStringLiteral("KorvixTemp"), p1, QString()));
    Connection c;
    c.open(QStringLiteral("KorvixTemp"));
    EXPECT_EQ(c.connectString(), QStringLiteral("DefaultDir=%1;").arg(p1));
    RecordSet rs;
    rs.open(QStringLiteral("Select * from [Test_Step.DB]"), c);
    EXPECT_EQ(rs.recordCount(), 4);
    // The connection was open on a good source before this call. A failed open() does not return
    // to it but leaves the connection closed.
    EXPECT_THROW(c.open(QStringLiteral("NoSuchSource")), DataError);
    EXPECT_FALSE(c.isOpen());
}

TEST_F(RecordSetTest, QaSourceIsAnSqliteFile)
{
    const QString file = QDir(root.path()).filePath(QStringLiteral("qa.db"));
    {
        Connection setup;
        setup.openSqliteFile(file, Connection::SqliteMode::Create);
        setup.execute(QStringLiteral("CREATE TABLE TPInformation (\"Test Step Index\" INTEGER, \"Parameter Name\" TEXT, "
                                     "\"Value\" TEXT, TPName TEXT)"));
    }
    ASSERT_TRUE(RegisterAccessDsn(QStringLiteral("QAData"), file, QString()));
    Connection c;
    c.open(QStringLiteral("QAData"), QStringLiteral("user"), QStringLiteral("secret"));
    // The connect string names the file only; the user and password passed to open() do not appear
    // in it.
    EXPECT_EQ(c.connectString(), QStringLiteral("DBQ=%1;").arg(file));
    c.beginTransaction();
    RecordSet rs;
    rs.open(QStringLiteral("Select * from TPInformation"), c, CursorType::Static, LockType::Optimistic);
    for (int i = 0; i < 2; ++i) {
        rs.addNew();
        rs.setField(0, i);
        // Holds both kinds of quote and a bracket, so the row is found again below only if
        // inserting and comparing both treat the text as a plain value.
        rs.setField(3, QStringLiteral("P'1\"]"));
    }
    rs.update();
    c.commitTransaction();
    rs.open(QStringLiteral("Select * from TPInformation where TPName = ?"), c, CursorType::Static, LockType::ReadOnly,
            {QStringLiteral("P'1\"]")});
    EXPECT_EQ(rs.recordCount(), 2);
    // Without the Create mode a missing file is an error, so a mistyped path does not leave an
    // empty database behind.
    EXPECT_THROW(c.openSqliteFile(QDir(root.path()).filePath(QStringLiteral("missing.db"))), DataError);
}

// One stored value with the results of both conversions. They are independent: text such as abc
// has no integer but reads back as it is.
struct ConversionCase {
    const char* label;
    QVariant value;
    std::optional<int> asInt;       // nullopt: conversion throws
    std::optional<QString> asText;  // nullopt: conversion throws
};

std::ostream& operator<<(std::ostream& out, const ConversionCase& c)
{
    return out << c.label;
}

class FieldValueTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FieldValueTest, ConvertsOrRefuses)
{
    const FieldValue v(GetParam().value);
    if (GetParam().asInt)
        EXPECT_EQ(v.toInt(), *GetParam().asInt);
    else
        EXPECT_THROW(v.toInt(), DataError);
    if (GetParam().asText)
        EXPECT_EQ(v.toText(), *GetParam().asText);
    else
        EXPECT_THROW(v.toText(), DataError);
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Blanks around a number are
// ignored for the integer and kept in the text. 3e9 is above the largest int, 2147483647, and is
// refused instead of wrapping, while its text is still written out in digits.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldValueTest,
    ::testing::Values(ConversionCase{"null", QVariant(), std::nullopt, std::nullopt},
                      ConversionCase{"integer", QVariant(qlonglong(42)), 42, QStringLiteral("42")},
                      ConversionCase{"number_text", QVariant(QStringLiteral(" 12 ")), 12, QStringLiteral(" 12 ")},
                      ConversionCase{"half_to_even_down", QVariant(2.5), 2, QStringLiteral("2.5")},
                      ConversionCase{"half_to_even_up", QVariant(3.5), 4, QStringLiteral("3.5")},
                      ConversionCase{"shortest_text", QVariant(0.1), 0, QStringLiteral("0.1")},
                      ConversionCase{"not_a_number", QVariant(QStringLiteral("abc")), std::nullopt, QStringLiteral("abc")},
                      ConversionCase{"overflow", QVariant(3e9), std::nullopt, QStringLiteral("3000000000")}),
    [](const auto& info) { return std::string(info.param.label); });

// A number's text is Qt's shortest round-trip form, fixed point in the range
// people read and exponent form outside it, for numbers as logs hold them
// and at the edges of that range.
TEST(FieldValueText, NumbersReadAsQtsShortestForm)
{
    std::vector<double> values = {0.0, -0.0, 1e-5, 1e15, 1e-6, 1e16, 0.1, 1 / 3.0, 2.5, 1e15 - 1, 999999999999999.9,
                                  9007199254740993.0, 123456789012345.6, 0.000012345678901234567};
    // Takes 1, 5 and 9.5 times each power of ten with the nearest double on either side, in both
    // signs. That is 26 * 3 * 3 * 2 = 468 values, and they cross both ends of the fixed-point
    // range.
    for (int e = -8; e <= 17; ++e)
        for (const double v : {std::pow(10.0, e), 5 * std::pow(10.0, e), 9.5 * std::pow(10.0, e)})
            for (const double x : {v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL)})
                values.insert(values.end(), {x, -x});
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937_64 random(20261225);
    std::normal_distribution<double> logged(5.0, 0.05);
    std::uniform_int_distribution<int> decimals(0, 6), exponent(-7, 16);
    std::uniform_real_distribution<double> mantissa(1, 10);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(logged(random));
        values.push_back(std::round(logged(random) * std::pow(10.0, decimals(random))) / std::pow(10.0, decimals(random)));
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    }
    int mismatches = 0;
    for (const double v : values) {
        const double a = std::fabs(v);
        // The lower end belongs to the range and the upper does not: 1e-5 is written in fixed
        // point, 1e15 with an exponent. Zero is named separately because it lies below the lower
        // end.
        const bool fixed = a == 0.0 || (a >= 1e-5 && a < 1e15);
        const QString expected = QString::number(v, fixed ? 'f' : 'g', QLocale::FloatingPointShortest);
        const QString text = FieldValue(QVariant(v)).toText();
        // Counts every mismatch but reports only the first 20, so a general failure over some
        // 60000 values stays readable. The hexadecimal form shows exactly which double it was.
        if (text != expected && ++mismatches <= 20)
            ADD_FAILURE() << std::hexfloat << v << ": " << text.toStdString() << " instead of " << expected.toStdString();
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
