#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "StationEnvironment.h"
#include "TcpRelay.h"
#include "app/shares/DriveConnection.h"
#include "app/shares/DriveLinks.h"
#include "app/DsnRegistry.h"
#include "app/shares/SecretStore.h"
#include "app/shares/ShareMount.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/DateText.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::StationEnvironment;

const QDate kDay(2010, 1, 5);
using StringList = test::ProgramNames;

QString entry(int station)
{
    return (station == 0 ? QStringLiteral("[A]") : QStringLiteral("[B]")) + StationEnvironment::address(station);
}

SharePath share(int station, const char* name)
{
    return *SharePath::forStation(StationEnvironment::address(station), QString::fromLatin1(name));
}

std::function<QVariant(int, int)> sample(double centre)
{
    return [centre](int r, int) { return centre + ((r % 5) - 2) * 0.02; };
}

// A port of this machine that nobody listens on.
int closedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    return port;
}

quint16 portOf(int station)
{
    return StationEnvironment::address(station).section(QLatin1Char(':'), -1).toUShort();
}

// The share `name` of a station reached through `relay`.
SharePath relayed(const test::TcpRelay& relay, const char* name)
{
    return *SharePath::forStation(QStringLiteral("127.0.0.1:%1").arg(relay.port()), QString::fromLatin1(name));
}

// The mounts gvfs lists in this session, as "gio mount -l" shows them.
QString gvfsMounts()
{
    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("mount"), QStringLiteral("-l")});
    if (!gio.waitForFinished(10000))
        return QStringLiteral("(gio mount -l did not finish)");
    return QString::fromLocal8Bit(gio.readAllStandardOutput() + gio.readAllStandardError());
}

// Whether `mounts` (gvfsMounts) has a share of the server at 127.0.0.1:`port`.
bool listsServer(const QString& mounts, quint16 port)
{
    return mounts.contains(QStringLiteral("smb://127.0.0.1:%1/").arg(port), Qt::CaseInsensitive);
}

// Two stations served by Samba (a: program SA1 and 12 records of PS around
// 5.2; b: SB1 and 8 records around 5.4) and the local test system (10
// records around 5.0), so every run shows whose logs it read.
class StationShares : public testing::Test {
protected:
    void SetUp() override
    {
        if (!StationEnvironment::shares())
            GTEST_SKIP() << "no Samba servers in this session (see scripts/test-stations.sh)";
        ElectronicLoads::instance().resetToDefaults();
        unmountAll();
        system.addProgram(QStringLiteral("PS"), 1, 1);
        system.addLog(QStringLiteral("PS"), kDay, 1, test::itemColumns(1, 1), 10, sample(5.0));
        system.build();
        system.cache({QStringLiteral("PS")});
        buildStation(0, QStringLiteral("SA1"), 12, 5.2);
        buildStation(1, QStringLiteral("SB1"), 8, 5.4);
        {
            tsdb::Connection qa;
            QaDatabase::open(qa);
            for (int station : {0, 1})
                qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES (?, 'L1', 'Bay', ?, NULL)"),
                           {StationEnvironment::address(station), station == 0 ? QStringLiteral("A") : QStringLiteral("B")});
        }
        rightPassword = SecretStore::lookUp(SecretStore::Kind::StationShare, StationEnvironment::address(0)).value_or(QString());
        ASSERT_FALSE(rightPassword.isEmpty()) << "the script stores the stations' password";
        ws.OpenWorkspace();
        controls.program = QStringLiteral("PS");
        controls.fromDate = controls.toDate = DateText::format(kDay);
    }
    void TearDown() override
    {
        if (!StationEnvironment::shares())
            return;
        ShareMount::setMountedHook({});
        SecretStore::store(SecretStore::Kind::StationShare, StationEnvironment::address(0), rightPassword);
        for (char letter : {'J', 'L', 'M'})
            DriveConnection::cancel(letter);
        unmountAll();
    }

    // Mounts left by an earlier test would count as the system's own.
    static void unmountAll()
    {
        for (int station : {0, 1})
            for (const char* name : {"Ventrelo", "Qadata"})
                ShareMount::unmount(share(station, name).uri(), std::chrono::seconds(10));
    }
    void buildStation(int station, const QString& program, int records, double centre)
    {
        system.description = {};
        system.addProgram(QStringLiteral("PS"), 1, 1);
        system.addProgram(program, 1, 1);
        system.addLog(QStringLiteral("PS"), kDay, 1, test::itemColumns(1, 1), records, sample(centre));
        const QString home = StationEnvironment::shareFolder(station, "Ventrelo");
        QDir(home + QStringLiteral("/Database")).removeRecursively();
        tsdb::BuildTestSystem(home, system.description);
    }
    void choose(const QString& station)
    {
        controls.station = station;
        ws.ConnectStation(station);
    }
    QString messages() const { return dialogs.texts().join(QLatin1Char('\n')); }

    test::CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    CpkValueControls controls;
    CpkWorkspace ws{controls};
    QString rightPassword;
};

TEST_F(StationShares, ChosenStationIsMappedAsJAndTheRunReadsItsLogs)
{
    choose(entry(0));
    ASSERT_TRUE(dialogs.shown.empty()) << messages().toStdString();
    const QString target = DriveConnection::targetOf('J');
    EXPECT_TRUE(target.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/")))
        << target.toStdString();
    EXPECT_EQ(ReadRegisteredDataSource(QStringLiteral("KorvixTemp"))->location, tsdb::SystemFolder(DriveLinks::linkPath('J')));

    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    EXPECT_EQ(ws.state().sampleCount, 12);
    EXPECT_EQ(ws.dataShow().textAt(ws.state().lastHeaderRow + 1, 1), QStringLiteral("5.16"));

    // Localhost and the QA box's Localhost leave the drives alone.
    choose(QStringLiteral("Localhost"));
    ws.ConnectQaShare(QStringLiteral("Localhost"));
    EXPECT_EQ(DriveConnection::targetOf('J'), target);
    EXPECT_TRUE(DriveConnection::targetOf('L').isEmpty());
    EXPECT_TRUE(QDir(target).exists());
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    EXPECT_EQ(ws.state().sampleCount, 10);
}

TEST_F(StationShares, NextStationReplacesJAndTheFirstShareIsUnmounted)
{
    choose(entry(0));
    const QString first = DriveConnection::targetOf('J');
    ASSERT_FALSE(first.isEmpty()) << messages().toStdString();
    // Choosing it again finds it mounted; it stays the tool's own mount.
    choose(entry(0));
    EXPECT_EQ(DriveConnection::targetOf('J'), first);
    EXPECT_FALSE(DriveLinks::current('J')->mountedUri.isEmpty());
    choose(entry(1));
    ASSERT_TRUE(dialogs.shown.empty()) << messages().toStdString();
    const QString second = DriveConnection::targetOf('J');
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFileInfo::exists(first)) << "the tool's own mount of the first station stays";
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    EXPECT_EQ(ws.state().sampleCount, 8);
    EXPECT_EQ(ws.connectedStation(), entry(1));
}

TEST_F(StationShares, WrongPasswordIsNamedAndChangesNothing)
{
    choose(entry(1));
    const QString inUse = DriveConnection::targetOf('J');
    const QString temp = LookUpDataSource(QStringLiteral("KorvixTemp"))->location;
    SecretStore::store(SecretStore::Kind::StationShare, StationEnvironment::address(0), QStringLiteral("wrong"));
    choose(entry(0));
    ASSERT_EQ(dialogs.shown.size(), 1u) << messages().toStdString();
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Can't connect to //%1/Ventrelo of station %2: ")
                                                     .arg(StationEnvironment::address(0), entry(0))))
        << messages().toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("refused the user name or password")))
        << messages().toStdString();
    EXPECT_EQ(DriveConnection::targetOf('J'), inUse);
    EXPECT_EQ(LookUpDataSource(QStringLiteral("KorvixTemp"))->location, temp);
    EXPECT_EQ(controls.station, entry(1));
}

TEST_F(StationShares, MissingShareAndSilentStationGiveTheirReasons)
{
    StringList list1;
    list1.items = QStringList{"kept"};
    const QString missing = QStringLiteral("//%1/NoSuchShare").arg(StationEnvironment::address(0));
    dialogs.inputs.push_back(missing);
    ws.GetTestPrograms(list1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Can't connect to ") + missing + QStringLiteral(": ")));
    EXPECT_GT(dialogs.shown[0].text.size(), missing.size() + 20) << messages().toStdString();  // with the reason
    EXPECT_EQ(list1.items, QStringList{"kept"});
    EXPECT_TRUE(DriveConnection::targetOf('M').isEmpty());

    // A station nobody answers for.
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES (?, 'L1', 'Bay', 'C', NULL)"), {closed});
    }
    QElapsedTimer clock;
    clock.start();
    choose(QStringLiteral("[C]") + closed);
    EXPECT_LT(clock.elapsed(), 20000);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("[C]") + closed)) << messages().toStdString();
    EXPECT_EQ(ws.connectedStation(), QStringLiteral("Localhost"));
}

// A link at the share's root whose target is gone (a station's old shortcut)
// is one entry that cannot be looked up; the share still answers.
TEST_F(StationShares, ADanglingLinkAtTheShareRootDoesNotFailTheConnection)
{
    const QString link = StationEnvironment::shareFolder(0, "Ventrelo") + QStringLiteral("/old station");
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/target"), link));
    const auto outcome = DriveConnection::connect('J', share(0, "Ventrelo"), [this] { return rightPassword; });
    QFile::remove(link);
    ASSERT_TRUE(outcome.ok()) << outcome.reason.toStdString();
    EXPECT_TRUE(QFileInfo::exists(outcome.folder + QStringLiteral("/Database/Log"))) << outcome.folder.toStdString();
}

TEST_F(StationShares, GiveUpOnAStationThatNeverAnswers)
{
    QTcpServer silent;  // takes connections and never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const auto path = SharePath::forStation(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()),
                                            QStringLiteral("Ventrelo"));
    QElapsedTimer clock;
    clock.start();
    const auto result = ShareMount::mount(*path, ShareMount::credentialsFor(QStringLiteral("x")), std::chrono::seconds(2));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains(QStringLiteral("within 2 seconds"))) << result.error.toStdString();
    EXPECT_LT(clock.elapsed(), 8000);
}

// The window's own connection: responsive while it waits (timers fire, the
// busy cursor shows), Esc gives up at once, and without Esc it gives up
// after 20 seconds.
TEST_F(StationShares, ConnectingWaitsResponsivelyUntilEscOrTwentySeconds)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES (?, 'L1', 'Bay', 'S', NULL)"), {address});
    }
    int ticks = 0;
    bool busyCursor = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        busyCursor = busyCursor || (QGuiApplication::overrideCursor()
                                    && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    ticker.start(100);
    QTimer::singleShot(1000, [this] { ws.RequestStop(); });  // Esc
    QElapsedTimer clock;
    clock.start();
    choose(QStringLiteral("[S]") + address);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(busyCursor);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("cancelled"))) << messages().toStdString();
    EXPECT_FALSE(QGuiApplication::overrideCursor());

    clock.restart();
    choose(QStringLiteral("[S]") + address);
    EXPECT_GE(clock.elapsed(), 19000);
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    // Samba's client library gives up after 20 seconds as well: either
    // reason may come first.
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("within 20 seconds"))
                || dialogs.shown[1].text.contains(QStringLiteral("timed out")))
        << dialogs.shown[1].text.toStdString();
    EXPECT_EQ(ws.connectedStation(), QStringLiteral("Localhost"));
    EXPECT_TRUE(DriveConnection::targetOf('J').isEmpty());
}

// A share mounted already needs no time to settle: when its station is
// down, its folder gets a few seconds, not what is left of the deadline.
TEST_F(StationShares, AMountedShareWhoseServerIsDownIsRefusedWithinAFewSeconds)
{
    test::TcpRelay relay(portOf(0));
    ASSERT_NE(relay.port(), 0) << "the relay could not listen";
    const SharePath path = relayed(relay, "Ventrelo");
    const auto password = [this] { return rightPassword; };
    const auto first = DriveConnection::connect('J', path, password);
    ASSERT_TRUE(first.ok()) << first.reason.toStdString();
    const QString target = DriveConnection::targetOf('J');
    ASSERT_TRUE(listsServer(gvfsMounts(), relay.port())) << gvfsMounts().toStdString();

    relay.stop();
    QElapsedTimer clock;
    clock.start();
    const auto again = DriveConnection::connect('J', path, password);
    const qint64 elapsed = clock.elapsed();
    ASSERT_FALSE(again.ok()) << "the share of a station that is down was connected";
    EXPECT_TRUE(again.reason.contains(QStringLiteral("cannot be read: is the station switched on and connected?")))
        << again.reason.toStdString();
    EXPECT_LT(elapsed, 12000) << "refused after " << elapsed << " ms; the deadline is "
                              << DriveConnection::kDeadline.count() << " ms";
    EXPECT_EQ(DriveConnection::targetOf('J'), target);
}

// A mount the tool made whose folder then does not answer is not left
// behind: the station goes down between the mount and the first read.
TEST_F(StationShares, AShareMountedAndThenFoundUnreadableIsUnmounted)
{
    test::TcpRelay relay(portOf(0));
    ASSERT_NE(relay.port(), 0) << "the relay could not listen";
    const SharePath path = relayed(relay, "Ventrelo");
    QString mountsWhileUp;
    ShareMount::setMountedHook([&] {
        mountsWhileUp = gvfsMounts();
        relay.stop();
    });
    const auto result = ShareMount::mount(path, ShareMount::credentialsFor(rightPassword), std::chrono::seconds(6));
    ShareMount::setMountedHook({});
    const QString mountsAfter = gvfsMounts();
    ShareMount::unmount(path.uri(), std::chrono::seconds(10));  // not left to the next test when this one fails

    ASSERT_TRUE(listsServer(mountsWhileUp, relay.port()))
        << "the share was not mounted through the relay: " << result.error.toStdString() << "\n"
        << mountsWhileUp.toStdString();
    EXPECT_FALSE(result.ok()) << "the share of a station that went down was connected";
    EXPECT_TRUE(result.error.contains(QStringLiteral("cannot be read"))) << result.error.toStdString();
    EXPECT_FALSE(listsServer(mountsAfter, relay.port())) << "still mounted:\n" << mountsAfter.toStdString();
}

TEST_F(StationShares, GetTpWithASharePathListsThatStationsProgramsThroughM)
{
    StringList list1;
    const QString answer = QStringLiteral("\\\\%1\\Ventrelo").arg(StationEnvironment::address(0));
    dialogs.inputs.push_back(answer);
    ws.GetTestPrograms(list1);
    ASSERT_TRUE(dialogs.shown.empty()) << messages().toStdString();
    EXPECT_EQ(list1.items, (QStringList{"PS", "SA1"}));
    EXPECT_TRUE(DriveConnection::targetOf('M').startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    EXPECT_EQ(ReadRegisteredDataSource(QStringLiteral("KorvixTemp"))->location, tsdb::SystemFolder(DriveLinks::linkPath('M')));

    ws.UpdateCachedPrograms({QStringLiteral("SA1")});
    EXPECT_TRUE(dialogs.shown.empty()) << messages().toStdString();
    EXPECT_TRUE(ProgramCache::ListCachedPrograms().contains(QStringLiteral("SA1")));
}

TEST_F(StationShares, QaShareIsMappedAsL)
{
    QFile file(StationEnvironment::shareFolder(0, "Qadata") + QStringLiteral("/cpk-A.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Item,1\n");
    file.close();
    ws.ConnectQaShare(entry(0));
    ASSERT_TRUE(dialogs.shown.empty()) << messages().toStdString();
    EXPECT_EQ(ws.qaShareFolder(), DriveLinks::linkPath('L'));
    EXPECT_TRUE(QFileInfo::exists(DriveLinks::linkPath('L') + QStringLiteral("/cpk-A.txt")));
    EXPECT_TRUE(DriveConnection::targetOf('J').isEmpty());
}

// The password lives in the Secret Service alone: not in a file of the
// tool, nor in the arguments or the environment of any process, gvfs's
// helpers included.
TEST_F(StationShares, NoPasswordInAnyFileArgumentOrEnvironment)
{
    choose(entry(0));
    ws.ConnectQaShare(entry(1));
    ASSERT_TRUE(dialogs.shown.empty()) << messages().toStdString();
    const QByteArray password = rightPassword.toUtf8();

    QStringList folders{qEnvironmentVariable("KORVIX4100_ROOT"), qEnvironmentVariable("XDG_CONFIG_HOME"),
                        qEnvironmentVariable("XDG_CACHE_HOME"), qEnvironmentVariable("XDG_DATA_HOME")};
    int files = 0;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++files;
            EXPECT_FALSE(f.readAll().contains(password)) << f.fileName().toStdString();
        }
    }
    EXPECT_GT(files, 3);

    int processes = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        for (const char* part : {"/cmdline", "/environ"}) {
            QFile f(QStringLiteral("/proc/") + pid + QString::fromLatin1(part));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            ++processes;
            EXPECT_FALSE(f.readAll().contains(password)) << "process " << pid.toStdString() << part;
        }
    }
    EXPECT_GT(processes, 10);
}

}  // namespace
}  // namespace korvix
