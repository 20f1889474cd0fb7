/*
 * Runs the `cache` command as a separate process against a generated test system and checks its
 * exit status, both output streams and the rows it leaves in TPInformation. Programs are described
 * first, build() then writes them, and only after that may the tool run, since it finds its input
 * on disk. Tests of refusals compare the database file byte for byte before and after, while tests
 * of partial work first overwrite the Value column with 'stale' so that old rows can be told from
 * fresh ones. Status 1 stands for a refused or failed run, 2 for wrong usage and 130 for an
 * interrupt.
 */
#include "CpkTestSystem.h"
#include "ProgramFiles.h"
#include "QaCommandFiles.h"
#include "ToolProcess.h"
#include "app/Settings.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::CpkTestSystem;
using test::runTool;
using test::ToolRun;
using test::toolExecutable;

// The local home holds PA (20 parameter rows) and PB (8).
class CacheCommand : public testing::Test {
protected:
    // build() comes last because it works on the programs added before it. The counts 20 and 8
    // expected throughout follow from the two numbers given to addProgram, so changing those means
    // changing the counts as well.
    void SetUp() override
    {
        system.addProgram(QStringLiteral("PA"), 2, 2);
        system.addProgram(QStringLiteral("PB"), 1, 1);
        system.build();
    }
    CpkTestSystem system;
};

TEST_F(CacheCommand, UpdateCopiesEveryParameterRowAndListAndDeleteFollow)
{
    const ToolRun update = runTool({"cache", "update", "PA", "PB"});
    ASSERT_EQ(update.status, 0) << update.err.toStdString();
    EXPECT_EQ(update.out, QStringLiteral("PA: 20 rows cached\nPB: 8 rows cached\n"));

    // Row for row what the program's table holds, read through pxlib.
    const auto source = test::tableRows(tsdb::ProgramFolder(system.home(), "PA"), "4100_Func_DataValue.DB");
    // Rows are compared by position, so the query needs ORDER BY rowid: SQL promises no order
    // without it, and rowid follows the order of insertion.
    const auto cached = test::qaRows(QStringLiteral("SELECT * FROM TPInformation WHERE TPName = 'PA' ORDER BY rowid"));
    ASSERT_EQ(cached.size(), source.size());
    for (std::size_t r = 0; r < source.size(); ++r) {
        // A cached row has one field more than its source row: the program name, stored last.
        ASSERT_EQ(cached[r].size(), qsizetype(source[r].size() + 1));
        for (std::size_t f = 0; f < source[r].size(); ++f)
            EXPECT_EQ(cached[r][qsizetype(f)].toStdString(), source[r][f]) << "row " << r << " field " << f;
        EXPECT_EQ(cached[r].last(), QStringLiteral("PA"));
    }

    EXPECT_EQ(runTool({"cache", "list"}).out, QStringLiteral("PA\nPB\n"));
    // The name is given in lower case on purpose: deleting "pb" has to remove the rows of PB.
    const ToolRun removed = runTool({"cache", "delete", "pb"});
    EXPECT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_EQ(test::cachedRowCount("PB"), 0);
    EXPECT_EQ(test::cachedRowCount("PA"), 20);
    EXPECT_EQ(runTool({"cache", "list"}).out, QStringLiteral("PA\n"));
    // With --available the list comes from the programs in the home rather than from the cache, so
    // PB is still named after its rows are gone.
    EXPECT_EQ(runTool({"cache", "list", "--available"}).out, QStringLiteral("PA\nPB\n"));
}

// Every name is checked before the first program leaves the cache.
TEST_F(CacheCommand, AnUnknownNameChangesNothing)
{
    ASSERT_EQ(runTool({"cache", "update", "PA"}).status, 0);
    // Row counts alone would miss a program deleted and copied again with the same rows; the bytes
    // of the database file would show it.
    const QByteArray before = test::qaFileBytes();

    // In each list a valid PA stands first and the bad name last. A command that worked through
    // the names one by one would already have touched PA, and the check on arguments.last() relies
    // on this order.
    for (const QStringList& arguments : {QStringList{"cache", "update", "PA", "NOPE"},
                                         QStringList{"cache", "update", "PA", "../PA"},
                                         QStringList{"cache", "delete", "PA", "NOPE"}}) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(arguments.last())) << run.err.toStdString();
        EXPECT_EQ(test::cachedRowCount("PA"), 20);
    }
    EXPECT_EQ(test::qaFileBytes(), before);
}

// The connection is local, so it is gone before the caller starts the tool on the same database.
void executeOnQa(const QString& sql)
{
    tsdb::Connection qa;
    QaDatabase::open(qa);
    qa.execute(sql);
}

// Only meaningful after executeOnQa has set Value to 'stale'. A result of 0 then means the
// program's rows were replaced, and its full row count means that none were.
int staleRowCount(const QString& program)
{
    return test::qaRows(QStringLiteral("SELECT * FROM TPInformation WHERE TPName = '%1' AND Value = 'stale'")
                            .arg(program))
        .size();
}

// A parameter table that cannot be read is found before any program's rows
// are replaced, wherever it stands among the names.
TEST_F(CacheCommand, ADamagedTableChangesNothing)
{
    ASSERT_EQ(runTool({"cache", "update", "PA", "PB"}).status, 0);
    QFile table(tsdb::ProgramFolder(system.home(), "PB") + QStringLiteral("4100_Func_DataValue.DB"));
    ASSERT_TRUE(table.open(QIODevice::ReadWrite));
    // Keeps half the table plus 7 bytes, so a file of 4096 bytes would be cut to 2055: the start
    // is still there, but the data ends in the middle.
    ASSERT_TRUE(table.resize(table.size() / 2 + 7));
    table.close();
    const QByteArray before = test::qaFileBytes();

    // Both orders matter. With PA first, a command that read each table only when its turn came
    // would have replaced PA before it met the damage in PB.
    for (const QStringList& arguments :
         {QStringList{"cache", "update", "PB", "PA"}, QStringList{"cache", "update", "PA", "PB"}}) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("cache: The program PB cannot be cached: "))) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("; nothing was changed\n"))) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_EQ(test::cachedRowCount("PA"), 20);
        EXPECT_EQ(test::cachedRowCount("PB"), 8);
        EXPECT_EQ(test::qaFileBytes(), before);
    }
}

// Each program is replaced in its own transaction: one that fails while it
// is copied keeps its old rows, and the message says which were refreshed.
TEST_F(CacheCommand, AFailedCopyKeepsTheProgramAndNamesBothSides)
{
    ASSERT_EQ(runTool({"cache", "update", "PA", "PB"}).status, 0);
    executeOnQa(QStringLiteral("UPDATE TPInformation SET Value = 'stale'"));
    // The trigger is stored in the database, so it also fires for the tool's own connection.
    // RAISE(ABORT) undoes only the failing insert; the old rows of PB come back only if the tool
    // rolls back its whole transaction for that program.
    executeOnQa(QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON TPInformation WHEN NEW.TPName = 'PB' "
                               "AND NEW.\"Test Step Index\" = 1 BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

    const ToolRun run = runTool({"cache", "update", "PA", "PB"});
    EXPECT_EQ(run.status, 1);
    // PA was committed before PB failed, so its line is still reported although the run ends with
    // status 1.
    EXPECT_EQ(run.out, QStringLiteral("PA: 20 rows cached\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("disk full"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("; refreshed: PA; not refreshed: PB\n"))) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_EQ(staleRowCount("PA"), 0);
    EXPECT_EQ(test::cachedRowCount("PA"), 20);
    // Eight rows alone could also be a fresh copy; eight stale ones prove that the old rows were
    // kept.
    EXPECT_EQ(staleRowCount("PB"), 8);
}

// Outside a desktop session (cron, ssh) Qt has no runtime folder to name;
// a failure still says one line, and only its own.
TEST_F(CacheCommand, AFailureOutsideADesktopSessionIsOneLine)
{
    // Started directly instead of through runTool, because the child needs an environment without
    // XDG_RUNTIME_DIR.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process.setProcessEnvironment(environment);
    process.start(toolExecutable(), {QStringLiteral("cache"), QStringLiteral("delete"), QStringLiteral("NOPE")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1);
    // A warning from Qt about the missing folder would add a second line here.
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("NOPE"))) << err.toStdString();
}

// On a terminal the update says which program it is at; the report itself
// stays on standard output.
TEST_F(CacheCommand, UpdateShowsItsProgressOnATerminal)
{
    const test::TerminalRun run = test::runOnTerminal({"cache", "update", "PA", "PB"});
    EXPECT_EQ(run.status, 0) << run.screen.toStdString();
    EXPECT_TRUE(run.screen.contains("cached 1 of 2: PA")) << run.screen.toStdString();
    EXPECT_TRUE(run.screen.contains("cached 2 of 2: PB")) << run.screen.toStdString();
    EXPECT_TRUE(run.screen.contains("PB: 8 rows cached")) << run.screen.toStdString();
    // Without a terminal nothing but the report is printed.
    const ToolRun piped = runTool({"cache", "update", "PA"});
    // The same command through pipes: progress goes to the terminal only, so standard error has to
    // stay empty.
    EXPECT_EQ(piped.err, QString());
    EXPECT_EQ(piped.out, QStringLiteral("PA: 20 rows cached\n"));
}

// Ctrl+C ends the update before the next program: the program being copied
// is cached whole, the chosen ones not reached keep their rows and are named.
TEST(CacheInterrupt, CtrlCStopsBeforeTheNextProgram)
{
    CpkTestSystem system;
    QStringList programs;
    for (int p = 1; p <= 40; ++p) {
        // Padded to two digits, P01 to P40, so that no name is the beginning of another. With P1
        // and P10 the searches of the screen text below could match the wrong program.
        programs << QStringLiteral("P%1").arg(p, 2, 10, QLatin1Char('0'));
        system.addProgram(programs.last(), 36, 7);  // 837 rows each
    }
    system.build();
    system.cache(programs);  // the chosen programs were cached before
    executeOnQa(QStringLiteral("UPDATE TPInformation SET Value = 'stale'"));

    // The last argument is the progress text that triggers the interrupt. By then P01 is done and
    // 39 programs are still ahead, which leaves the signal time to arrive before the end.
    const test::TerminalRun run = test::runOnTerminal(QStringList{"cache", "update"} + programs, {}, "cached 1 of 40");
    ASSERT_TRUE(run.interrupted) << run.screen.toStdString();
    // 130 is the shell convention for a process ended by Ctrl+C: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(run.status, 130) << run.screen.toStdString();
    EXPECT_TRUE(run.screen.contains("cache: interrupted; refreshed: P01")) << run.screen.toStdString();
    int whole = 0;
    for (const QString& program : programs) {
        EXPECT_EQ(test::cachedRowCount(program), 837) << program.toStdString();
        const int stale = staleRowCount(program);
        // Anything between 0 and 837 would be a program holding old and new rows together, that
        // is, a copy cut off half way.
        EXPECT_TRUE(stale == 0 || stale == 837) << program.toStdString() << ": " << stale;
        if (stale == 0) {
            ++whole;
            EXPECT_TRUE(run.screen.contains(program.toUtf8() + ": 837 rows cached")) << program.toStdString();
        } else {
            // In the closing message the first program not reached follows "not refreshed: " and
            // the later ones follow a comma, hence the two patterns.
            EXPECT_TRUE(run.screen.contains(", " + program.toUtf8())
                        || run.screen.contains("not refreshed: " + program.toUtf8()))
                << program.toStdString();
        }
    }
    EXPECT_GE(whole, 1);
    // If all 40 were refreshed, the interrupt would have stopped nothing and the checks above
    // would prove little.
    EXPECT_LT(whole, 40);
}

// A station share connected as drive M:, here one the system has mounted
// below a ShareRoots folder.
TEST_F(CacheCommand, ShareReadThroughDriveM)
{
    // cleanPath resolves the ".." parts in the text alone, so the folder need not exist yet.
    const QString mnt = QDir::cleanPath(system.home() + QStringLiteral("/../../mnt"));
    tsdb::TestSystemDescription station;
    tsdb::ProgramDescription remote;
    remote.name = QStringLiteral("PS");
    remote.parameters = tsdb::ProgramLevelRows(remote.name, {QStringLiteral("+5V")});
    // The one row of PS with test step index 1, which the query further down picks out. Together
    // with the program level rows it makes the 4 rows reported.
    remote.parameters.push_back({1, 1, 0, 0, QStringLiteral("Vin"), 0, QStringLiteral("115")});
    station.programs.push_back(remote);
    tsdb::BuildTestSystem(mnt + QStringLiteral("/ATS-01/Ventrelo"), station);
    Settings::set(QStringLiteral("ShareRoots"), mnt);

    // The folders are named ATS-01/Ventrelo, so this spelling has to match without regard to case.
    // The update below uses backslashes for the same share.
    EXPECT_EQ(runTool({"cache", "list", "--available", "--share", "//ats-01/ventrelo"}).out, QStringLiteral("PS\n"));
    const ToolRun update = runTool({"cache", "update", "PS", "--share", R"(\\ats-01\Ventrelo)"});
    ASSERT_EQ(update.status, 0) << update.err.toStdString();
    EXPECT_EQ(update.out, QStringLiteral("PS: 4 rows cached\n"));
    const auto values = test::qaRows(QStringLiteral("SELECT \"Parameter Name\", Value FROM TPInformation "
                                                    "WHERE TPName = 'PS' AND \"Test Step Index\" = 1"));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], (QStringList{"Vin", "115"}));

    // The local home's programs are not on the share: PA, cached from the
    // home, is refused there and keeps its rows.
    ASSERT_EQ(runTool({"cache", "update", "PA"}).status, 0);
    const QByteArray before = test::qaFileBytes();
    // PA exists in the home and in the cache, yet with --share only the share counts; there is no
    // falling back to the home.
    const ToolRun notThere = runTool({"cache", "update", "PA", "--share", "//ats-01/Ventrelo"});
    EXPECT_EQ(notThere.status, 1);
    EXPECT_TRUE(notThere.err.contains(QStringLiteral("PA"))) << notThere.err.toStdString();
    EXPECT_TRUE(notThere.out.isEmpty()) << notThere.out.toStdString();
    EXPECT_EQ(test::cachedRowCount("PA"), 20);
    EXPECT_EQ(test::qaFileBytes(), before);
    // A share that cannot be reached ends with status 1, not 2, and the message repeats the path
    // as it was typed.
    const ToolRun bad = runTool({"cache", "update", "PS", "--share", "//bad host/Ventrelo"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.startsWith(QStringLiteral("cache: Can't connect to //bad host/Ventrelo"))) << bad.err.toStdString();
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores. The arguments are those after "cache".
struct UsageCase {
    const char* name;
    QStringList arguments;
};

// No programs are built here: the arguments alone have to be enough for the refusal.
class CacheUsage : public testing::TestWithParam<UsageCase> {
protected:
    test::ScopedTestRoot root;
};

TEST_P(CacheUsage, IsAUsageError)
{
    const ToolRun run = runTool(QStringList{"cache"} + GetParam().arguments);
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("cache: "))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

// The last argument names each test after its case, as in IsAUsageError/NoAction, instead of by
// its index.
INSTANTIATE_TEST_SUITE_P(
    Cases, CacheUsage,
    testing::Values(UsageCase{"NoAction", {}}, UsageCase{"UnknownAction", {"refresh", "PA"}},
                    UsageCase{"UnknownFlag", {"list", "--all"}}, UsageCase{"ListWithNames", {"list", "PA"}},
                    UsageCase{"ShareWithoutAvailable", {"list", "--share", "//a/b"}},
                    UsageCase{"UpdateWithoutNames", {"update"}}, UsageCase{"BlankName", {"update", " "}},
                    UsageCase{"DeleteWithShare", {"delete", "PA", "--share", "//a/b"}},
                    UsageCase{"AvailableOnUpdate", {"update", "PA", "--available"}},
                    UsageCase{"ShareWithoutPath", {"update", "PA", "--share"}}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
