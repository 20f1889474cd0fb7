#include "TestSystems.h"

#include "TestRoot.h"

#include "tsdb/AtomicRewrite.h"
#include "tsdb/ProgramFolderLock.h"
#include "tsdb/ProcessTags.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/paradox/TableReader.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>

using namespace korvix;
using namespace korvix::tsdb;
using korvix::test::folderBytes;
namespace fs = std::filesystem;

namespace {

constexpr int kCrashed = 3;

std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Rights and owner of every file of a folder.
struct Attributes {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    bool operator==(const Attributes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Attributes& a)
{
    return out << std::oct << a.mode << std::dec << " " << a.uid << ":" << a.gid;
}

std::map<std::string, Attributes> folderAttributes(const QString& folder)
{
    std::map<std::string, Attributes> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        struct stat st {};
        if (::stat(QFile::encodeName(QDir(folder).filePath(name)).constData(), &st) == 0)
            out[name.toStdString()] = {mode_t(st.st_mode & 07777), st.st_uid, st.st_gid};
    }
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class InterruptedRewriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = root.makeFolder(QStringLiteral("home"));
        BuildTestSystem(home, test::smallSystem());
        program = ProgramFolder(home, QStringLiteral("P2"));  // keyed: each table has a .DB and a .PX
        original = folderBytes(program);
    }
    void TearDown() override { AtomicRewrite::setStageHook({}); }

    fs::path table(const char* name) const { return fs::path(QDir(program).filePath(QLatin1String(name)).toStdString()); }

    // Opens the program and changes both its tables in one transaction, not yet committed.
    void startTwoTableChange(Connection& c) const
    {
        c.openParadoxFolder(program);
        c.beginTransaction();
        c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1"));
        c.execute(QStringLiteral("UPDATE [Test_Step.DB] SET [Step_Name] = 'RENAMED'"));
    }

    // Runs the two-table change of a program in a child process that dies
    // (no unwinding, no restore, no journal removal) when the rewrite reaches
    // `stage` for the `occurrence`-th time, as a killed process or a power
    // loss would leave it.
    void crashDuringCommit(AtomicRewrite::Stage stage, int occurrence)
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        EXPECT_EXIT(
            {
                int calls = 0;
                AtomicRewrite::setStageHook([&](AtomicRewrite::Stage at, const fs::path&) {
                    if (at == stage && ++calls == occurrence)
                        ::_exit(kCrashed);
                });
                Connection c;
                startTwoTableChange(c);
                c.commitTransaction();
                ::_exit(0);
            },
            ::testing::ExitedWithCode(kCrashed), "");
    }

    test::ScopedTestRoot root;
    QString home, program;
    std::map<QString, QByteArray> original;
};

struct CrashCase {
    const char* label;
    AtomicRewrite::Stage stage;
    int occurrence;
};

std::ostream& operator<<(std::ostream& out, const CrashCase& c)
{
    return out << c.label;
}

class CrashRecoveryTest : public InterruptedRewriteTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashRecoveryTest, NextConnectionPutsEveryTableBackAndRemovesTheJournal)
{
    crashDuringCommit(GetParam().stage, GetParam().occurrence);
    ASSERT_EQ(AtomicRewrite::journalsIn(program.toStdString()).size(), 1u);
    ASSERT_NE(folderBytes(program), original);  // the crash left new files among the old

    Connection c;
    c.openParadoxFolder(program);
    EXPECT_EQ(folderBytes(program), original);  // every table byte for byte, no temporary file left
    EXPECT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
    EXPECT_TRUE(test::subfolders(program).isEmpty());  // nor the copies beside it
    EXPECT_EQ(filesIn(AtomicRewrite::keptTablesFolder()).size(), 1u);  // the copies stay for the user

    // Recovery is done once: later opens and writes go on normally.
    Connection again;
    again.openParadoxFolder(program);
    EXPECT_EQ(folderBytes(program), original);
    again.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1"));
    EXPECT_NE(folderBytes(program).at(QStringLiteral("4100_Func_DataValue.DB")),
              original.at(QStringLiteral("4100_Func_DataValue.DB")));
    EXPECT_EQ(folderBytes(program).at(QStringLiteral("Test_Step.DB")), original.at(QStringLiteral("Test_Step.DB")));
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashRecoveryTest,
    ::testing::Values(CrashCase{"between_tables", AtomicRewrite::Stage::BeforeRename, 2},
                      CrashCase{"between_table_and_index", AtomicRewrite::Stage::DataRenamed, 1},
                      CrashCase{"second_table_between_table_and_index", AtomicRewrite::Stage::DataRenamed, 2},
                      CrashCase{"after_last_rename", AtomicRewrite::Stage::Renamed, 2}),
    [](const auto& info) { return std::string(info.param.label); });

// Rewrites replace program tables only, so a reader of daily logs neither
// lists its folder for interrupted ones nor undoes them; the next
// connection that may read program tables does.
TEST_F(InterruptedRewriteTest, LogReaderLeavesAnInterruptedChangeToTheNextProgramReader)
{
    crashDuringCommit(AtomicRewrite::Stage::BeforeRename, 2);
    const auto crashed = folderBytes(program);
    ASSERT_NE(crashed, original);

    Connection logs;
    logs.openParadoxFolder(program, Connection::TablesRead::LogsOnly);
    EXPECT_EQ(folderBytes(program), crashed);
    EXPECT_EQ(AtomicRewrite::journalsIn(program.toStdString()).size(), 1u);

    Connection programs;
    programs.openParadoxFolder(program);
    EXPECT_EQ(folderBytes(program), original);
    EXPECT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
}

// Killed before its journal was complete: nothing had been renamed, and
// the next open clears the copies it had made beside the tables. Its new
// files and its lock are no concern of a reader: the next rewrite there
// removes them before it writes.
TEST_F(InterruptedRewriteTest, CopiesOfARunKilledBeforeItsJournalAreCleared)
{
    crashDuringCommit(AtomicRewrite::Stage::Written, 1);
    ASSERT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
    ASSERT_EQ(test::subfolders(program).size(), 1);
    const auto isLeftover = [](const auto& file) {
        return ProgramFolderLock::isRewriteLeftover(file.first.toStdString())
               || file.first == QLatin1String(ProgramFolderLock::kFileName);
    };

    const auto crashed = folderBytes(program);
    ASSERT_TRUE(std::any_of(crashed.begin(), crashed.end(), isLeftover));  // its new files, its lock

    Connection c;
    c.openParadoxFolder(program);
    auto tables = folderBytes(program);
    std::erase_if(tables, isLeftover);
    EXPECT_EQ(tables, original);
    EXPECT_TRUE(test::subfolders(program).isEmpty());

    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1"));
    const auto rewritten = folderBytes(program);
    EXPECT_NE(rewritten.at(QStringLiteral("4100_Func_DataValue.DB")), original.at(QStringLiteral("4100_Func_DataValue.DB")));
    for (const auto& file : rewritten)
        EXPECT_FALSE(isLeftover(file)) << file.first.toStdString() << " left by the rewrite";
}

TEST_F(InterruptedRewriteTest, NextReplacementFirstUndoesTheInterruptedOne)
{
    const fs::path values = table("4100_Func_DataValue.DB");
    auto rows = px::readAllRecords(values);
    rows.pop_back();
    crashDuringCommit(AtomicRewrite::Stage::Renamed, 1);

    EXPECT_TRUE(AtomicRewrite::replaceTables({AtomicRewrite::Table{values, rows}}).empty());
    const auto now = folderBytes(program);
    for (const char* name : {"Test_Step.DB", "Test_Step.PX"})
        EXPECT_EQ(now.at(QLatin1String(name)), original.at(QLatin1String(name))) << name;
    EXPECT_EQ(px::readAllRecords(values), rows);
    EXPECT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
}

TEST_F(InterruptedRewriteTest, TableChangedSinceTheCrashIsNotOverwritten)
{
    crashDuringCommit(AtomicRewrite::Stage::Renamed, 1);
    const auto crashed = folderBytes(program);
    // Someone writes to the half-replaced program before the tool runs again.
    const QString steps = QString::fromStdString(table("Test_Step.DB").string());
    {
        QFile f(steps);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    const auto changed = folderBytes(program);
    // Recovery, as a rewrite, takes the dead process's folder lock over,
    // removing the new files it had left, before it finds the tables
    // unrecoverable; the tables themselves are untouched.
    auto changedTables = changed;
    EXPECT_EQ(changedTables.erase(QLatin1String(ProgramFolderLock::kFileName)), 1u);
    std::erase_if(changedTables, [](const auto& file) {
        return ProgramFolderLock::isRewriteLeftover(file.first.toStdString());
    });

    Connection c;
    try {
        c.openParadoxFolder(program);
        FAIL() << "the connection opened on a half-replaced program";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.description().contains(steps)) << e.description().toStdString();
    }
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(folderBytes(program), changedTables);  // all or nothing: not even the other table was restored
    EXPECT_EQ(AtomicRewrite::journalsIn(program.toStdString()).size(), 1u);
    EXPECT_THROW(AtomicRewrite::replaceTables({AtomicRewrite::Table{table("Test_Step.DB"), {}}}), DataError);
    EXPECT_EQ(folderBytes(program), changedTables);

    // Once the file is as the crash left it, recovery goes through.
    {
        QFile f(steps);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(crashed.at(QStringLiteral("Test_Step.DB")));
    }
    c.openParadoxFolder(program);
    EXPECT_EQ(folderBytes(program), original);
    EXPECT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
}

TEST_F(InterruptedRewriteTest, OtherFoldersStayUsableWhileOneCannotBeRecovered)
{
    crashDuringCommit(AtomicRewrite::Stage::Renamed, 1);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(table("Test_Step.DB").string())));
    QFile(QString::fromStdString(table("Test_Step.DB").string())).open(QIODevice::WriteOnly);  // empty, not ours

    const QString other = root.makeFolder(QStringLiteral("other"));
    BuildTestSystem(other, test::smallSystem());
    Connection c;
    EXPECT_NO_THROW(c.openParadoxFolder(ProgramFolder(other, QStringLiteral("P1"))));
    EXPECT_THROW(c.openParadoxFolder(program), DataError);
}

// A program's interrupted change is undone only under that program's folder
// lock: while a live run holds it, the change is that run's to undo and its
// tables stay as they are, whatever other program is opened meanwhile; once
// the lock is free, the next open of the program undoes it.
TEST_F(InterruptedRewriteTest, AnotherProgramsChangeIsUndoneOnlyUnderItsLock)
{
    crashDuringCommit(AtomicRewrite::Stage::Renamed, 1);
    // The killed run's lock is replaced by one of a live run.
    auto crashed = folderBytes(program);
    crashed.erase(QLatin1String(ProgramFolderLock::kFileName));
    ASSERT_NE(crashed, original);
    const QString lockFile = QDir(program).filePath(QLatin1String(ProgramFolderLock::kFileName));
    {
        char host[256] = {};
        ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
        QFile lock(lockFile);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // The test's parent process runs as long as the test does.
        lock.write(QStringLiteral("host=%1\npid=%2\nuser=engineer\nsince=%3\n")
                       .arg(QString::fromLocal8Bit(host))
                       .arg(::getppid())
                       .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                       .toUtf8());
    }
    const QString other = ProgramFolder(home, QStringLiteral("P1"));
    Connection c;
    ASSERT_NO_THROW(c.openParadoxFolder(other));
    auto held = folderBytes(program);
    held.erase(QLatin1String(ProgramFolderLock::kFileName));
    EXPECT_EQ(held, crashed) << "rolled back while another run held the folder";
    EXPECT_EQ(AtomicRewrite::journalsIn(program.toStdString()).size(), 1u);
    // The held folder itself is a mix until its writer has undone the change.
    EXPECT_THROW(c.openParadoxFolder(program), FolderBusy);

    ASSERT_TRUE(QFile::remove(lockFile));
    ASSERT_NO_THROW(c.openParadoxFolder(program));
    EXPECT_EQ(folderBytes(program), original);
    EXPECT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
}

// The journal belongs to the program: after a crash under one tool folder
// (another station's, or another user's), the next open of the program
// under any other undoes the change, under the program's lock; a change
// made and reported after that is not undone by the first one's next use.
TEST_F(InterruptedRewriteTest, ChangeCutShortUnderOneToolFolderIsUndoneByTheNextOpenUnderAnother)
{
    crashDuringCommit(AtomicRewrite::Stage::Renamed, 1);
    ASSERT_NE(folderBytes(program), original);
    {
        test::ScopedTestRoot otherStation;
        Connection c;
        c.openParadoxFolder(program);
        EXPECT_EQ(folderBytes(program), original);
        c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1"));
    }
    const auto changed = folderBytes(program);
    ASSERT_NE(changed, original);
    Connection c;
    EXPECT_NO_THROW(c.openParadoxFolder(program));
    EXPECT_EQ(folderBytes(program), changed);
    EXPECT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
    EXPECT_TRUE(test::subfolders(program).isEmpty());
}

// As above with a real second user in a process of its own, who may write
// the program but cannot read the first user's tool folder.
TEST_F(InterruptedRewriteTest, ChangeCutShortByOneUserIsUndoneByTheNextUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the administrator to act as a second user";
    constexpr uid_t kOtherUser = 4321;
    constexpr gid_t kOtherGroup = 4322;
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0777), 0);
    for (const auto& [name, bytes] : original)
        ASSERT_EQ(::chmod(QFile::encodeName(QDir(program).filePath(name)).constData(), 0666), 0);
    original = folderBytes(program);
    crashDuringCommit(AtomicRewrite::Stage::Renamed, 1);
    ASSERT_NE(folderBytes(program), original);
    const QByteArray otherRoot = QFile::encodeName(root.makeFolder(QStringLiteral("other-user")));
    ASSERT_EQ(::chown(otherRoot.constData(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);

    GTEST_FLAG_SET(death_test_style, "fast");
    // The child's exit code is the verdict, what it prints the diagnosis.
    EXPECT_EXIT(
        {
            ::setenv("KORVIX4100_ROOT", otherRoot.constData(), 1);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
                ::_exit(2);
            try {
                Connection c;
                c.openParadoxFolder(program);
                if (folderBytes(program) != original) {
                    std::fprintf(stderr, "not undone\n");
                    ::_exit(1);
                }
                c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1"));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ::_exit(1);
            }
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const auto changed = folderBytes(program);
    EXPECT_NE(changed, original);
    Connection c;
    EXPECT_NO_THROW(c.openParadoxFolder(program));
    EXPECT_EQ(folderBytes(program), changed);
    EXPECT_TRUE(test::subfolders(program).isEmpty());
}

// Kept-copy folders as the rewrite names them, by age in days.
fs::path makeKeptFolder(const QDateTime& nowUtc, double ageDays, int n = 1)
{
    const QDateTime stamp = nowUtc.addMSecs(qint64(-ageDays * 24 * 3600 * 1000));
    const fs::path folder = AtomicRewrite::keptTablesFolder()
                            / QStringLiteral("%1-%2").arg(stamp.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))).arg(n).toStdString();
    fs::create_directories(folder);
    QFile f(QString::fromStdString((folder / "1-Test_Step.DB").string()));
    f.open(QIODevice::WriteOnly);
    f.write("copy");
    return folder;
}

struct PruneCase {
    const char* label;
    AtomicRewrite::KeepPolicy policy;
    std::vector<double> ages;       // of the kept folders, in days
    std::vector<bool> survivors;    // per age
};

std::ostream& operator<<(std::ostream& out, const PruneCase& c)
{
    return out << c.label;
}

class PruneTest : public ::testing::TestWithParam<PruneCase> {
protected:
    test::ScopedTestRoot root;
};

TEST_P(PruneTest, KeepsTheRecentReplacementsOnly)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<fs::path> folders;
    for (size_t i = 0; i < GetParam().ages.size(); ++i)
        folders.push_back(makeKeptFolder(now, GetParam().ages[i], int(i) + 1));
    const fs::path foreign = AtomicRewrite::keptTablesFolder() / "notes";
    fs::create_directories(foreign);

    AtomicRewrite::pruneKeptCopies(now, GetParam().policy);
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(fs::exists(folders[i]), GetParam().survivors[i]) << "age " << GetParam().ages[i];
    EXPECT_TRUE(fs::exists(foreign));  // not a kept copy of ours
}

INSTANTIATE_TEST_SUITE_P(
    Policies, PruneTest,
    ::testing::Values(PruneCase{"by_age", {30, 50}, {40, 29.5, 1, 0}, {false, true, true, true}},
                      PruneCase{"by_count", {30, 2}, {3, 2, 1, 0}, {false, false, true, true}},
                      // Same millisecond: the later sequence number is the newer one.
                      PruneCase{"same_stamp", {30, 1}, {0, 0}, {false, true}},
                      PruneCase{"both", {30, 3}, {90, 31, 5, 4, 3, 2}, {false, false, false, true, true, true}}),
    [](const auto& info) { return std::string(info.param.label); });

// The copies a roll-back needs lie beside the program: pruning the user's
// kept copies, however old, leaves the interrupted change undoable.
TEST_F(InterruptedRewriteTest, PruningLeavesWhatAnInterruptedReplacementNeeds)
{
    crashDuringCommit(AtomicRewrite::Stage::Renamed, 1);
    ASSERT_EQ(filesIn(AtomicRewrite::keptTablesFolder()).size(), 1u);
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(400);
    const fs::path old = makeKeptFolder(later, 100);

    AtomicRewrite::pruneKeptCopies(later, {30, 1});
    EXPECT_TRUE(filesIn(AtomicRewrite::keptTablesFolder()).empty());
    EXPECT_EQ(AtomicRewrite::journalsIn(program.toStdString()).size(), 1u);

    Connection c;
    c.openParadoxFolder(program);  // recovers from the copies beside it
    EXPECT_EQ(folderBytes(program), original);
    EXPECT_TRUE(test::subfolders(program).isEmpty());
}

// A journal an earlier version left in the user's tool folder, naming its
// copy there: still undone on the next open, and its copy is not pruned
// before. Without recorded rights the original gets those of the new file,
// which carries them.
TEST_F(InterruptedRewriteTest, JournalAnEarlierVersionLeftInTheToolFolderIsStillUndone)
{
    const fs::path values = table("4100_Func_DataValue.DB");
    const QString valuesName = QStringLiteral("4100_Func_DataValue.DB");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const fs::path keep = makeKeptFolder(now, 0);
    const fs::path kept = keep / "1-4100_Func_DataValue.DB";
    fs::copy_file(values, kept);
    const QByteArray fresh = original.at(valuesName) + "rows of the interrupted change";
    {
        QFile f(QString::fromStdString(values.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(fresh);
    }
    ASSERT_EQ(::chmod(values.c_str(), 0664), 0);
    const auto hash = [](const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); };
    const auto encoded = [](const fs::path& p) { return QByteArray::fromStdString(p.string()).toPercentEncoding(); };
    fs::create_directories(AtomicRewrite::journalFolder());
    {
        QFile journal(QString::fromStdString((AtomicRewrite::journalFolder() / (keep.filename().string() + ".journal")).string()));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write("korvix-table-rewrite 1\nkeep " + encoded(keep) + "\nfile " + encoded(values) + ' ' + encoded(kept) + ' '
                      + encoded(values.string() + ".station-7-12.k4new") + ' ' + hash(original.at(valuesName)) + ' '
                      + hash(fresh) + "\nend\n");
    }
    AtomicRewrite::pruneKeptCopies(now.addDays(400), {30, 1});
    EXPECT_TRUE(fs::exists(kept));

    Connection c;
    c.openParadoxFolder(program);
    EXPECT_EQ(folderBytes(program), original);
    EXPECT_EQ(folderAttributes(program).at(valuesName.toStdString()).mode, 0664u);
    EXPECT_TRUE(filesIn(AtomicRewrite::journalFolder()).empty());
}

TEST_F(InterruptedRewriteTest, EveryCommitPrunesOldCopies)
{
    const fs::path old = makeKeptFolder(QDateTime::currentDateTimeUtc(), 31);
    const fs::path recent = makeKeptFolder(QDateTime::currentDateTimeUtc(), 2);
    Connection c;
    c.openParadoxFolder(program);
    c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1"));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_EQ(filesIn(AtomicRewrite::keptTablesFolder()).size(), 2u);  // `recent` and this commit's copies
    EXPECT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
    EXPECT_TRUE(test::subfolders(program).isEmpty());
}

// A change that fails inside the run, or one cut short by a crash and undone
// by the next connection: either way the originals come back with their own
// rights (and, where the administrator runs it, their owner), not with those
// of the tool's private copies.
TEST_F(InterruptedRewriteTest, PutBackTablesKeepTheirRightsAndOwner)
{
    for (const auto& [name, bytes] : original) {
        const QByteArray file = QFile::encodeName(QDir(program).filePath(name));
        ASSERT_EQ(::chmod(file.constData(), 0664), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(file.constData(), 4321, 4322), 0);
        }
    }
    const auto before = folderAttributes(program);
    const std::vector<std::pair<const char*, std::function<void()>>> failures = {
        {"crash and recovery",
         [&] {
             crashDuringCommit(AtomicRewrite::Stage::DataRenamed, 2);
             Connection c;
             c.openParadoxFolder(program);
         }},
        {"failure inside the run",
         [&] {
             test::ScopedRewriteFailure failure(AtomicRewrite::Stage::Renamed, "Test_Step.DB");
             Connection c;
             startTwoTableChange(c);
             EXPECT_THROW(c.commitTransaction(), DataError);
             EXPECT_EQ(failure.hits(), 1);
         }},
    };
    for (const auto& [label, fail] : failures) {
        SCOPED_TRACE(label);
        fail();
        EXPECT_EQ(folderBytes(program), original);
        EXPECT_EQ(folderAttributes(program), before);
    }
}

// Putting an original back writes only a file it creates itself: a link
// planted at its temporary name is not followed.
TEST_F(InterruptedRewriteTest, PuttingBackNeverWritesThroughALinkAtItsTemporaryName)
{
    const QString victim = QDir(root.makeFolder(QStringLiteral("outside"))).filePath(QStringLiteral("victim"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not the tool's");
    }
    int planted = 0;
    AtomicRewrite::setStageHook([&](AtomicRewrite::Stage at, const fs::path& db) {
        if (at != AtomicRewrite::Stage::Renamed)
            return;
        for (const fs::path& file : {db, AtomicRewrite::primaryIndexOf(db)}) {
            fs::create_symlink(victim.toStdString(), file.string() + "." + processTag() + ".k4restore");
            ++planted;
        }
        throw std::runtime_error("injected failure");
    });
    Connection c;
    startTwoTableChange(c);
    EXPECT_THROW(c.commitTransaction(), DataError);
    EXPECT_EQ(planted, 2);
    EXPECT_EQ(fileBytes(victim), QByteArray("not the tool's"));
    EXPECT_EQ(folderBytes(program), original);
}

// Whether a child may have a mount namespace of its own, in which it mounts
// a small file system without changing anyone else's view.
bool canMountPrivately()
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool ok = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                        && ::mount("tmpfs", "/tmp", "tmpfs", 0, "size=64k") == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The disk of the tool's copies is full: the message says so, the partial
// copy goes, and the table is not changed.
TEST_F(InterruptedRewriteTest, FullDiskForTheKeptCopyIsNamedAndLeavesNoPartialCopy)
{
    if (::geteuid() != 0 || !canMountPrivately())
        GTEST_SKIP() << "needs the administrator and a mount namespace of its own";
    const fs::path kept = AtomicRewrite::keptTablesFolder();
    fs::create_directories(kept);
    const fs::path values = table("4100_Func_DataValue.DB");
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child's exit code is the verdict, what it prints the diagnosis.
    EXPECT_EXIT(
        {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("tmpfs", kept.c_str(), "tmpfs", 0, "size=64k") != 0) {
                std::fprintf(stderr, "cannot mount: %s\n", std::strerror(errno));
                ::_exit(2);
            }
            // Fill it to the last byte.
            const int fd = ::open((kept / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            while (::write(fd, block.data(), 1) > 0) {
            }
            ::close(fd);
            auto rows = px::readAllRecords(values);
            rows.pop_back();
            try {
                (void)AtomicRewrite::replaceTables({AtomicRewrite::Table{values, rows}});
                std::fprintf(stderr, "the change was made on a full disk\n");
                ::_exit(1);
            } catch (const DataError& e) {
                const QString message = e.description();
                if (!message.contains(QLatin1String(std::strerror(ENOSPC))) || message.contains(QLatin1Char('\n'))) {
                    std::fprintf(stderr, "message: %s\n", qPrintable(message));
                    ::_exit(1);
                }
            }
            if (filesIn(kept) != std::vector<fs::path>{"filler"}) {
                for (const auto& entry : fs::recursive_directory_iterator(kept))
                    std::fprintf(stderr, "left: %s\n", entry.path().c_str());
                ::_exit(1);
            }
            if (folderBytes(program) != original) {
                std::fprintf(stderr, "the program changed\n");
                ::_exit(1);
            }
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(folderBytes(program), original);
}

}  // namespace

namespace {

// Writes over the start of every file of `folder` in place, as a program
// that changes a table without replacing it would.
void scribbleOverEveryFileIn(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << qPrintable(file.fileName());
        ASSERT_EQ(file.write(QByteArray(16, 'x')), 16);
    }
}

}  // namespace

// The copies of the originals are files of their own: what is done to the
// tables afterwards, in place, changes neither the user's kept copies nor
// the copies a failed run puts back.
TEST_F(InterruptedRewriteTest, CopiesOfTheOriginalsStayAsTheyWereWhateverIsDoneToTheTablesAfterwards)
{
    SCOPED_TRACE("a failure after the new files were renamed in place and written over");
    {
        int calls = 0;
        AtomicRewrite::setStageHook([&](AtomicRewrite::Stage at, const fs::path&) {
            if (at == AtomicRewrite::Stage::Renamed && ++calls == 2) {
                scribbleOverEveryFileIn(program);
                throw DataError(QStringLiteral("failed after the renames"));
            }
        });
        Connection c;
        startTwoTableChange(c);
        EXPECT_THROW(c.commitTransaction(), DataError);
        AtomicRewrite::setStageHook({});
        ASSERT_EQ(calls, 2);
    }
    EXPECT_EQ(folderBytes(program), original);

    SCOPED_TRACE("the tables written over in place after a change that stands");
    {
        Connection c;
        startTwoTableChange(c);
        c.commitTransaction();
    }
    const std::vector<fs::path> kept = filesIn(AtomicRewrite::keptTablesFolder());
    ASSERT_EQ(kept.size(), 1u);
    scribbleOverEveryFileIn(program);
    const QString keptFolder = QString::fromStdString((AtomicRewrite::keptTablesFolder() / kept.front()).string());
    const QStringList copies = QDir(keptFolder).entryList(QDir::Files);
    EXPECT_EQ(copies.size(), qsizetype(original.size()));
    for (const QString& copy : copies) {
        // "<n>-<table file>": the number tells tables of one name in two letter cases apart.
        const QString name = copy.section(QLatin1Char('-'), 1);
        ASSERT_TRUE(original.count(name)) << qPrintable(copy);
        EXPECT_EQ(fileBytes(QDir(keptFolder).filePath(copy)), original.at(name)) << qPrintable(copy);
    }
}

// A table linked to a file on another file system: the copy a roll-back
// restores from cannot be a second name of the original there, and is a
// copy; a crash after the renames is undone from it all the same.
TEST_F(InterruptedRewriteTest, TableOnAnotherFileSystemIsPutBackAfterACrash)
{
    const QString elsewhere = QStringLiteral("/dev/shm/korvix-rewrite-test-%1").arg(::getpid());
    if (!QDir().mkpath(elsewhere))
        GTEST_SKIP() << "no /dev/shm";
    const auto removeElsewhere = qScopeGuard([&] { QDir(elsewhere).removeRecursively(); });
    struct stat here {}, there {};
    ASSERT_EQ(::stat(QFile::encodeName(program).constData(), &here), 0);
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere).constData(), &there), 0);
    if (here.st_dev == there.st_dev)
        GTEST_SKIP() << "/dev/shm is on the tables' file system";
    // The table and its primary index, which is looked for beside the table.
    for (const QString& name : QDir(program).entryList({QStringLiteral("Test_Step.*")}, QDir::Files)) {
        const fs::path linked = table(name.toLatin1().constData());
        const fs::path moved = fs::path(elsewhere.toStdString()) / name.toStdString();
        fs::copy_file(linked, moved);
        fs::remove(linked);
        fs::create_symlink(moved, linked);
    }

    crashDuringCommit(AtomicRewrite::Stage::Renamed, 2);
    ASSERT_NE(fileBytes(QDir(elsewhere).filePath(QStringLiteral("Test_Step.DB"))),
              original.at(QStringLiteral("Test_Step.DB")));

    Connection c;
    c.openParadoxFolder(program);
    EXPECT_EQ(folderBytes(program), original);
    EXPECT_TRUE(fs::is_symlink(table("Test_Step.DB")));
    EXPECT_TRUE(AtomicRewrite::journalsIn(program.toStdString()).empty());
}
