/*
 * Drives a workspace through copying the parameter tables of test programs into the TPInformation
 * table of the QA database, and through listing, deleting and loading what was copied. The fixture
 * builds small programs on disk, answers dialogs from a queue and records what the controls are
 * told. The tests then look at the result through short-lived connections of their own, so they
 * see what is stored and not what the workspace remembers. Marking stored rows as stale lets a
 * test tell a fresh copy from rows left alone, which row counts cannot show.
 */
#include "CpkTestSystem.h"
#include "app/AppPaths.h"
#include "ScriptedDialogs.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/DateText.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/paradox/TableWriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>

namespace korvix {
namespace {

using test::CpkTestSystem;

// Controls that let a test act when a program has been cached.
class CacheControls : public CpkValueControls {
public:
    // Called from inside the running update, right after the base class has taken the name, so a
    // test can request a stop or break something between two programs. When it is empty, nothing
    // extra happens.
    std::function<void(const QString&)> afterAdd;
    void addProgram(const QString& name) override
    {
        CpkValueControls::addProgram(name);
        if (afterAdd)
            afterAdd(name);
    }
};

using StringList = test::ProgramNames;

// Rows of the cache: program -> count.
int cachedRows(const QString& program)
{
    tsdb::Connection qa;
    QaDatabase::open(qa);
    // Before the first update there may be no cache table, and selecting from it would be an
    // error, so a missing table counts as no rows.
    if (!QaDatabase::hasTable(qa, QStringLiteral("TPInformation")))
        return 0;
    tsdb::RecordSet rs;
    // The comparison heeds case, and the tests rely on that to count the rows of PB and pb apart.
    rs.open(QStringLiteral("SELECT count(*) FROM TPInformation WHERE TPName = ?"), qa,
            tsdb::CursorType::Static, tsdb::LockType::ReadOnly, {program});
    return rs.field(0).toInt();
}

class Cache : public testing::Test {
protected:
    void SetUp() override
    {
        // The loads are one shared instance, so what an earlier test put into it would otherwise
        // carry over into this one.
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PA"), 2, 2);   // 4 + 2 * (2 + 2 + 4) = 20 rows
        system.addProgram(QStringLiteral("PB"), 1, 1);   // 3 + 5 = 8 rows
        system.addProgram(QStringLiteral("PC"), 3, 1);   // 3 + 15 = 18 rows
        // PE gets a name and nothing else, for the case of a parameter table without rows.
        tsdb::ProgramDescription empty;
        empty.name = QStringLiteral("PE");
        system.description.programs.push_back(empty);
        // The order counts: the programs are described before they are built, and built before the
        // workspace opens and lists them. The dialog's answer is queued before GetTestPrograms
        // asks for it.
        system.build();
        ws.OpenWorkspace();
        // Get TP answered with a plain name lists the local programs.
        dialogs.inputs.push_back(QStringLiteral("this-pc"));
        ws.GetTestPrograms(list1);
    }
    bool cursorIsWaiting() const { return QGuiApplication::overrideCursor() != nullptr; }

    // Members are destroyed in reverse order, so the workspace goes before the controls and
    // dialogs it works with, and the test system goes last.
    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    CacheControls controls;
    CpkWorkspace ws{controls};
    StringList list1;
};

TEST_F(Cache, GetTpListsTheLocalCatalogue)
{
    EXPECT_EQ(list1.items, (QStringList{"PA", "PB", "PC", "PE"}));
    EXPECT_EQ(ws.programSource(), CpkWorkspace::ProgramSource::Local);
}

TEST_F(Cache, UpdateSeveralPrograms)
{
    ws.UpdateCachedPrograms({"PA", "PB", "PC"});
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(cachedRows("PA"), 20);
    EXPECT_EQ(cachedRows("PB"), 8);
    EXPECT_EQ(cachedRows("PC"), 18);
    EXPECT_EQ(controls.programs, (QStringList{"PA", "PB", "PC"}));
    EXPECT_FALSE(ws.isBusy());
    EXPECT_FALSE(cursorIsWaiting());

    // The cache table: the parameter table's columns, then TPName.
    tsdb::Connection qa;
    QaDatabase::open(qa);
    EXPECT_EQ(QaDatabase::columnsOf(qa, QStringLiteral("TPInformation")),
              (QStringList{"Test Step Index", "Show_Page", "Show_Page_Index", "Show_Extra", "Parameter Name",
                           "Load No", "Value", "TPName"}));

    // Refreshing again replaces, and lists the names once more.
    ws.UpdateCachedPrograms({"PA"});
    // Still 20 rows and not 40, as the old ones are removed. The list in the controls is appended
    // to by each update, though, so PA stands there twice until ListCachedPrograms rebuilds it.
    EXPECT_EQ(cachedRows("PA"), 20);
    EXPECT_EQ(controls.programs.count("PA"), 2);
    ws.ListCachedPrograms();
    EXPECT_EQ(controls.programs, (QStringList{"PA", "PB", "PC"}));
    EXPECT_EQ(controls.program, QStringLiteral("PA"));
}

// Rows of `program` whose Value was marked "stale" after it was cached.
int staleRows(const QString& program)
{
    tsdb::Connection qa;
    QaDatabase::open(qa);
    tsdb::RecordSet rs;
    // Unlike cachedRows, this does not check for the cache table, so some program must have been
    // cached before.
    rs.open(QStringLiteral("SELECT count(*) FROM TPInformation WHERE TPName = ? AND Value = 'stale'"), qa,
            tsdb::CursorType::Static, tsdb::LockType::ReadOnly, {program});
    return rs.field(0).toInt();
}

void markCachedRowsStale()
{
    tsdb::Connection qa;
    QaDatabase::open(qa);
    qa.execute(QStringLiteral("UPDATE TPInformation SET Value = 'stale'"));
}

// Esc stops before the next program: the programs not reached keep the rows
// they had, and the window names them.
TEST_F(Cache, EscBetweenProgramsKeepsTheRestAsTheyWere)
{
    ws.UpdateCachedPrograms({"PA", "PB", "PC"});
    EXPECT_EQ(controls.info, QStringLiteral("Update TP done: refreshed: PA, PB, PC"));
    markCachedRowsStale();
    // The hook fires when PA is done while the update still runs, so the busy state and the cursor
    // can be checked here, and the stop takes effect before PB is begun.
    controls.afterAdd = [this](const QString& name) {
        if (name == QLatin1String("PA")) {
            EXPECT_TRUE(ws.isBusy());
            EXPECT_TRUE(cursorIsWaiting());
            ws.RequestStop();
        }
    };
    ws.UpdateCachedPrograms({"PA", "PB", "PC"});
    EXPECT_EQ(cachedRows("PA"), 20);
    // The row counts are the same before and after, so only the marks tell what happened: PA's 20
    // marked rows were replaced, while PB and PC keep their 8 and 18.
    EXPECT_EQ(staleRows("PA"), 0);
    EXPECT_EQ(cachedRows("PB"), 8);
    EXPECT_EQ(staleRows("PB"), 8);
    EXPECT_EQ(cachedRows("PC"), 18);
    EXPECT_EQ(staleRows("PC"), 18);
    EXPECT_EQ(controls.info, QStringLiteral("Update TP stopped: refreshed: PA; not refreshed: PB, PC"));
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    // The request ends with the run it stopped and does not linger in the state.
    EXPECT_FALSE(ws.state().stopRequested);
    EXPECT_FALSE(ws.isBusy());
    EXPECT_FALSE(cursorIsWaiting());
}

// Esc while idle and a stop that ended a run are no stop request for the
// next Update TP: it refreshes every chosen program.
TEST_F(Cache, EarlierStopRequestsDoNotStopAnUpdate)
{
    ws.RequestStop();
    {
        // The scope keeps the workspace running until the closing brace. The stop requested inside
        // it is therefore registered, and the activity is over before the update starts.
        const CpkWorkspace::ActivityScope running(ws, WorkspaceActivity::Running);
        ASSERT_TRUE(running);
        ws.RequestStop();
        ASSERT_TRUE(ws.state().stopRequested);
    }
    ws.UpdateCachedPrograms({"PA", "PB"});
    EXPECT_EQ(cachedRows("PA"), 20);
    EXPECT_EQ(cachedRows("PB"), 8);
    EXPECT_EQ(controls.info, QStringLiteral("Update TP done: refreshed: PA, PB"));
}

TEST_F(Cache, DelTpRemovesOnlyTheChosen)
{
    ws.UpdateCachedPrograms({"PA", "PB"});
    ws.DeleteCachedPrograms({"PA"});
    EXPECT_EQ(cachedRows("PA"), 0);
    EXPECT_EQ(cachedRows("PB"), 8);
    // An empty choice deletes nothing; it does not stand for all programs.
    ws.DeleteCachedPrograms({});
    EXPECT_EQ(cachedRows("PB"), 8);
}

TEST_F(Cache, EmptyParameterTableRemovesTheRowsAndIsListed)
{
    ws.UpdateCachedPrograms({"PA"});
    ws.UpdateCachedPrograms({"PE"});
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(cachedRows("PE"), 0);
    // PE is named to the controls although it has no rows: copying an empty table counts as a
    // success.
    EXPECT_EQ(controls.programs.last(), QStringLiteral("PE"));
}

TEST_F(Cache, EmptyChoiceDoesNothing)
{
    ws.UpdateCachedPrograms({});
    EXPECT_FALSE(ws.isBusy());
    EXPECT_FALSE(cursorIsWaiting());
    EXPECT_TRUE(controls.programs.isEmpty());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(cachedRows("PA"), 0);
}

TEST_F(Cache, ErrorIsShownAndEndsTheBusyState)
{
    // The unknown program sits in the middle to show both sides of a failure. PA, done before it,
    // keeps its new rows; PB, after it, is not tried and is reported as not refreshed together
    // with the failing one.
    ws.UpdateCachedPrograms({"PA", "missing", "PB"});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("The test program \"missing\" was not found: there is no folder ")
                                         + tsdb::ProgramFolder(system.home(), QStringLiteral("missing")));
    EXPECT_EQ(cachedRows("PA"), 20);
    EXPECT_EQ(cachedRows("PB"), 0);
    EXPECT_EQ(controls.info, QStringLiteral("Update TP failed: refreshed: PA; not refreshed: missing, PB"));
    EXPECT_FALSE(ws.isBusy());
    EXPECT_FALSE(cursorIsWaiting());
}

TEST_F(Cache, FailedRegistrationEndsTheBusyState)
{
    const QString registry = AppPaths::registryFile();
    const QString kept = registry + QStringLiteral(".kept");
    controls.afterAdd = [&](const QString& name) {
        // The registry cannot be written any more: the next program's folder
        // cannot be registered.
        if (name == QLatin1String("PA")) {
            // A folder takes the place of the registry file, so that path can no longer be opened
            // for writing. A failing ASSERT here leaves only the lambda, not the test.
            ASSERT_TRUE(QFile::rename(registry, kept));
            ASSERT_TRUE(QDir().mkpath(registry));
        }
    };
    ws.UpdateCachedPrograms({"PA", "PB", "PC"});
    ASSERT_EQ(dialogs.shown.size(), 1u);  // the registration's own message
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("REG"))) << dialogs.shown[0].text.toStdString();
    EXPECT_FALSE(ws.isBusy());
    EXPECT_FALSE(cursorIsWaiting());
    EXPECT_EQ(controls.programs, QStringList{"PA"});
    // The folder has to go first, because QFile::rename does not overwrite an existing target.
    ASSERT_TRUE(QDir(registry).removeRecursively());
    ASSERT_TRUE(QFile::rename(kept, registry));
    EXPECT_EQ(cachedRows("PA"), 20);
    EXPECT_EQ(cachedRows("PB"), 0);
    EXPECT_EQ(controls.info, QStringLiteral("Update TP failed: refreshed: PA; not refreshed: PB, PC"));
}

TEST_F(Cache, NameThatIsNoFolderIsRefused)
{
    // The separator makes this a path and not the name of one folder, so it is refused with a
    // message and no rows are stored under it.
    ws.UpdateCachedPrograms({"../PA"});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(ws.isBusy());
    EXPECT_EQ(cachedRows("../PA"), 0);
}

// A program is deleted and copied in one transaction: a fault in the
// middle of its copy, or a table that cannot be read, leaves its cached
// rows as they were.
TEST_F(Cache, FailedCopyKeepsTheProgramsRows)
{
    ws.UpdateCachedPrograms({"PA", "PC"});
    markCachedRowsStale();
    {
        // The trigger is part of the database file, so it also acts on inserts made through the
        // workspace's connection. PC has 3 + 5 + 5 = 13 rows below step 3, so the fault comes when
        // part of the program has been passed.
        tsdb::Connection qa;
        QaDatabase::open(qa);
        // A fault in the middle of the copy of PC (its third step).
        qa.execute(QStringLiteral(
            "CREATE TRIGGER fail BEFORE INSERT ON TPInformation WHEN NEW.\"Test Step Index\" = 3 "
            "AND NEW.TPName = 'PC' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    ws.UpdateCachedPrograms({"PC"});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("disk full")));
    // All 18 rows still being marked means that the deletion was undone along with the partial
    // copy. PA was not chosen and keeps its 20 marks.
    EXPECT_EQ(staleRows("PC"), 18);
    EXPECT_EQ(staleRows("PA"), 20);
    EXPECT_EQ(controls.info, QStringLiteral("Update TP failed: refreshed: none; not refreshed: PC"));
    EXPECT_FALSE(ws.isBusy());

    // ProgramFolder ends its path with a separator, so the file name is appended directly. Cutting
    // the table to about half its size makes it unreadable; the trigger plays no part here, as it
    // fires for PC only.
    QFile table(tsdb::ProgramFolder(system.home(), QStringLiteral("PA")) + QStringLiteral("4100_Func_DataValue.DB"));
    ASSERT_TRUE(table.open(QIODevice::ReadWrite));
    ASSERT_TRUE(table.resize(table.size() / 2 + 7));
    table.close();
    ws.UpdateCachedPrograms({"PA"});
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("4100_Func_DataValue.DB")))
        << dialogs.shown[1].text.toStdString();
    EXPECT_EQ(staleRows("PA"), 20);
}

// A parameter table of `fields` columns (7 or more: the usual ones first,
// then "Extra<n>") with one step-1 limit row, replacing the program's own.
void writeParameterTable(const QString& home, const QString& program, int fields)
{
    using px::FieldType;
    using px::Value;
    const std::vector<px::Field> usual = {{"Test Step Index", FieldType::Long},  {"Show_Page", FieldType::Short},
                                          {"Show_Page_Index", FieldType::Short}, {"Show_Extra", FieldType::Short},
                                          {"Parameter Name", FieldType::Alpha, 20}, {"Load No", FieldType::Short},
                                          {"Value", FieldType::Alpha, 20}};
    const px::Record usualLimit = {Value::ofInteger(1), Value::ofInteger(0), Value::ofInteger(0),     Value::ofInteger(0),
                                   Value::ofText("Vo_Max"), Value::ofInteger(1), Value::ofText("5.5")};
    px::TableDefinition definition;
    px::Record limit;
    // The first 7 positions come from the two parallel lists and the others are made up: 9 fields
    // add Extra7 and Extra8 holding x7 and x8. A count below 7 cuts the usual list short, so 6
    // leaves out Value.
    for (int i = 0; i < fields; ++i) {
        definition.fields.push_back(i < 7 ? usual[std::size_t(i)]
                                          : px::Field{"Extra" + std::to_string(i), FieldType::Alpha, 20});
        limit.push_back(i < 7 ? usualLimit[std::size_t(i)] : Value::ofText("x" + std::to_string(i)));
    }
    const QString file = tsdb::ProgramFolder(home, program) + QStringLiteral("4100_Func_DataValue.DB");
    QFile::remove(file);
    px::createTable(definition, {limit}, {std::filesystem::path(file.toStdString()), {}});
}

TEST_F(Cache, LaterProgramsAreCopiedByPositionWhateverTheirColumnsAreCalled)
{
    ws.UpdateCachedPrograms({"PA"});
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        // The cache now has a column name that PB's table lacks, so a copy that matched columns by
        // name would not find its partner.
        qa.execute(QStringLiteral("ALTER TABLE TPInformation RENAME COLUMN Show_Extra TO Extra"));
    }
    ws.UpdateCachedPrograms({"PB"});
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(cachedRows("PB"), 8);
    EXPECT_EQ(cachedRows("PA"), 20);

    // More columns than the cache keeps: the first positions are copied.
    writeParameterTable(system.home(), QStringLiteral("PC"), 9);
    ws.UpdateCachedPrograms({"PC"});
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    ASSERT_EQ(cachedRows("PC"), 1);
    // Loading goes by the program chosen in the controls. The limit 5.5 sits in the seventh
    // column, so finding it shows that the first seven positions arrived in place and the two
    // extra columns did no harm.
    controls.program = QStringLiteral("PC");
    ws.LoadParameterCache();
    EXPECT_EQ(ws.LookUpLimits(QStringLiteral("Vo_1_1")).Max, QStringLiteral("5.5"));
}

TEST_F(Cache, ParameterTableWithFewerThanSevenColumnsIsRefused)
{
    writeParameterTable(system.home(), QStringLiteral("PC"), 6);
    ws.UpdateCachedPrograms({"PC"});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("The parameter table of the program \"PC\" has 6 columns; at least 7 are needed"));
    // The column count is refused before anything of the program is stored.
    EXPECT_EQ(cachedRows("PC"), 0);
}

TEST_F(Cache, ProgramNamesAreComparedIgnoringCase)
{
    ws.UpdateCachedPrograms({"PA", "PB"});
    controls.program = QStringLiteral("pa");
    ws.LoadParameterCache();
    EXPECT_EQ(ws.state().cachedRows, 20);
    EXPECT_EQ(ws.LookUpLimits(QStringLiteral("Vo_1_2_2")).Max, QStringLiteral("10.5"));
    EXPECT_EQ(ws.state().conditionCache.size(), 1u + 2 * 4);

    // Rows cached under another spelling are one program: listed once,
    // replaced and deleted whatever the case.
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        // Three of PB's 8 rows become pb and 5 stay PB. The inner select picks them because SQLite
        // takes a LIMIT directly on UPDATE only when built with that option.
        qa.execute(QStringLiteral("UPDATE TPInformation SET TPName = 'pb' WHERE rowid IN "
                                  "(SELECT rowid FROM TPInformation WHERE TPName = 'PB' LIMIT 3)"));
    }
    ws.ListCachedPrograms();
    EXPECT_EQ(controls.programs.size(), 2) << controls.programs.join("|").toStdString();
    ws.UpdateCachedPrograms({"PB"});
    // Counting heeds case, so this shows that the 3 rows spelled pb were removed too. Had only the
    // exact spelling been replaced, 8 + 3 = 11 rows would remain.
    EXPECT_EQ(cachedRows("pb"), 0);
    EXPECT_EQ(cachedRows("PB"), 8);
    ws.DeleteCachedPrograms({"pA"});
    EXPECT_EQ(cachedRows("PA"), 0);
    EXPECT_EQ(cachedRows("PB"), 8);
}

TEST_F(Cache, NameWithTwoDotsIsAFolderName)
{
    // A copy of the first program, PA, and so 20 rows as well. Two dots inside a name do not make
    // it a path, in contrast to "../PA".
    tsdb::ProgramDescription dots = system.description.programs.front();
    dots.name = QStringLiteral("P..A");
    system.description.programs.push_back(dots);
    system.build();
    ws.UpdateCachedPrograms({"P..A"});
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(cachedRows("P..A"), 20);
}

TEST_F(Cache, ParameterCacheFromTheDatabase)
{
    ws.UpdateCachedPrograms({"PA"});
    controls.program = QStringLiteral("PA");
    ws.LoadParameterCache();
    // Row numbers count from 1, and the last entry is one past the end. PA has 4 rows at step 0
    // and 8 in each of its two steps, so the steps start at 1, 5 and 13, and 21 closes the list.
    EXPECT_EQ(ws.state().stepStart, (std::vector<int>{1, 5, 13, 21}));
    EXPECT_EQ(ws.loads().loadCount, 2);
    EXPECT_EQ(ws.loads().loadNames[1], QStringLiteral("L1"));
    EXPECT_EQ(ws.state().conditionCache.size(), 1u + 2 * 4);  // Vin, Fin, IR1 x 2 per step
    const LimitPair limits = ws.LookUpLimits(QStringLiteral("Vo_1_2_2"));
    EXPECT_EQ(limits.Max, QStringLiteral("10.5"));
    EXPECT_EQ(limits.Min, QStringLiteral("9.5"));
    EXPECT_EQ(controls.info, QStringLiteral("Reading data from database..."));
}

TEST_F(Cache, ParameterCacheOrdersByStepKeepingTheCopiedOrder)
{
    ws.UpdateCachedPrograms({"PB"});
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        // Rows of another program, stored with step 1 before step 0.
        for (const auto& [step, name, value] :
             std::vector<std::tuple<int, const char*, const char*>>{{1, "Vo_Max", "2"}, {1, "Vo_Max", "3"},
                                                                    {0, "TOTAL_LOAD_NO", "1"}}) {
            qa.execute(QStringLiteral("INSERT INTO TPInformation VALUES (?, 0, 0, 0, ?, 1, ?, 'PX')"),
                       {step, QString::fromLatin1(name), QString::fromLatin1(value)});
        }
    }
    controls.program = QStringLiteral("PX");
    ws.LoadParameterCache();
    // The step 0 row was stored last but comes first, so step 1 starts at row 2 and the end is 4.
    // Within step 1 the stored order is kept, which is why 3 overrides 2; an unstable sort could
    // swap them.
    EXPECT_EQ(ws.state().stepStart, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(ws.LookUpLimits(QStringLiteral("Vo_1_1")).Max, QStringLiteral("3"));  // the later row wins
}

TEST_F(Cache, ParameterCacheFaultIsShownAndTheRunGoesOn)
{
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        ws.UpdateCachedPrograms({"PB"});
        // The text is no number, so loading fails at the first of PB's 8 rows. That row is already
        // held by then, and the other 7 are not read.
        qa.execute(QStringLiteral("UPDATE TPInformation SET Value = 'two' WHERE \"Parameter Name\" = 'TOTAL_LOAD_NO'"));
    }
    controls.program = QStringLiteral("PB");
    ws.LoadParameterCache();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // Shown without the error icon that a failed update carries.
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(ws.state().parameterCache.size(), 1u);  // TOTAL_LOAD_NO is PB's first row
}

TEST_F(Cache, InvalidShareAnswerIsReportedAndListsNothing)
{
    // Replaces the programs listed by SetUp with a marker, so the last check can tell that a
    // failed connection neither clears the list nor adds to it.
    list1.items = QStringList{"kept"};
    dialogs.inputs.push_back(QStringLiteral("\\\\station\\share\\folder"));
    ws.GetTestPrograms(list1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Can't connect to \\\\station\\share\\folder: ")));
    EXPECT_EQ(list1.items, QStringList{"kept"});
}

}  // namespace
}  // namespace korvix

namespace korvix {
namespace {

TEST_F(Cache, StationsFromTestInfor)
{
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES ('192.168.10.21', 'L1', 'Bay 3', 'ATS-01', 'pw')"));
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES ('10.0.0.7', 'L2', 'Lab', NULL, NULL)"));
        // This address contains a closing bracket itself, so the address must be taken from after
        // the first bracket and not the last.
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES ('ats-09]x', 'L3', 'Bay 9', 'ATS-09', '')"));
    }
    // SetUp has opened the workspace once already; opening it again reads the stations just added.
    // A Null in the fourth column gives empty brackets.
    ws.OpenWorkspace();
    EXPECT_EQ(controls.stations, (QStringList{"[ATS-01]192.168.10.21", "[]10.0.0.7", "[ATS-09]ats-09]x"}));
    EXPECT_EQ(QaDatabase::stationAddress(QStringLiteral("[ATS-09]ats-09]x")), QStringLiteral("ats-09]x"));
    // A text without a leading bracketed part is returned as it is.
    EXPECT_EQ(QaDatabase::stationAddress(QStringLiteral("Localhost")), QStringLiteral("Localhost"));
}

}  // namespace
}  // namespace korvix
