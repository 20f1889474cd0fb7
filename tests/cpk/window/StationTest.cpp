/*
 * Drives CpkWorkspace and the main window through choosing a station, running over its logs and
 * copying programs from its share, with folders on disk in place of network shares. Choosing a
 * station points a drive link at its share; the tests then read back the link's target, the data
 * source registry, the grid and the controls. Sample values, sample counts and a program that only
 * the station has tell the two systems apart. Dialogs are answered from ScriptedDialogs, so
 * answers are queued before the call that asks for them. Some tests repoint a link between two
 * steps.
 */
#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "app/shares/DriveConnection.h"
#include "app/shares/DriveLinks.h"
#include "app/DsnRegistry.h"
#include "app/Settings.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/DateText.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/window/frmAutoCpkKorvix.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace korvix {
namespace {

using test::CpkTestSystem;

const QDate kDay(2010, 1, 5);
// A station's entry is the fourth column of its TestInfor row in brackets followed by the first,
// so 'ats-01' and 'ATS-01' give [ATS-01]ats-01.
const QString kStation = QStringLiteral("[ATS-01]ats-01");
const QString kHostile = QStringLiteral("[ATS-09]ats-09]x");

using StringList = test::ProgramNames;

// The window's values, with a hook for what another window does once a run
// is under way: the run asks for its first day after it opened its logs.
class StationControls : public CpkValueControls {
public:
    mutable std::function<void()> onRunReading;
    QString fromDateText() const override
    {
        // The hook is emptied before it is called, so it fires once and a read of the date from
        // inside it goes straight to the base class.
        if (onRunReading)
            std::exchange(onRunReading, nullptr)();
        return CpkValueControls::fromDateText();
    }
};

// A local test system and a station's, whose share the system has mounted
// below a ShareRoots folder (mnt/ats-01/Ventrelo). Program PS exists on
// both; only the station has SP9. Local samples sit at 5.0 per load, the
// station's at 5.2, so a run shows whose logs it read.
class Station : public testing::Test {
protected:
    void SetUp() override
    {
        ElectronicLoads::instance().resetToDefaults();
        // cleanPath resolves the ".." parts, so a home of /t/a/b gives /t/mnt and the paths
        // compared later have no ".." in them.
        const QString mnt = QDir::cleanPath(system.home() + QStringLiteral("/../../mnt"));
        stationHome = mnt + QStringLiteral("/ats-01/Ventrelo");
        QDir().mkpath(stationHome);
        QDir().mkpath(mnt + QStringLiteral("/ats-01/Qadata"));
        Settings::set(QStringLiteral("ShareRoots"), mnt);

        system.addProgram(QStringLiteral("PS"), 1, 1);
        system.addLog(QStringLiteral("PS"), kDay, 1, test::itemColumns(1, 1), 10, sample(5.0));
        system.build();
        system.cache({QStringLiteral("PS")});

        // The description is emptied after the local build, so the station's system holds just
        // what is added from here on; otherwise it would carry the local log of 10 samples too.
        system.description = {};
        system.addProgram(QStringLiteral("PS"), 1, 1);
        system.addProgram(QStringLiteral("SP9"), 1, 1);
        system.addLog(QStringLiteral("PS"), kDay, 1, test::itemColumns(1, 1), 12, sample(5.2));
        tsdb::BuildTestSystem(stationHome, system.description);

        {
            // The braces end this connection before the workspace opens, and both rows are in
            // place by then.
            tsdb::Connection qa;
            QaDatabase::open(qa);
            qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES ('ats-01', 'L1', 'Bay 1', 'ATS-01', NULL)"));
            qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES ('ats-09]x', 'L9', 'Bay 9', 'ATS-09', NULL)"));
        }
        ws.OpenWorkspace();
        controls.program = QStringLiteral("PS");
        controls.fromDate = controls.toDate = DateText::format(kDay);
    }

    // Gives a value that depends on the row alone and repeats every five rows, from centre - 0.04
    // to centre + 0.04. Row 0 has 5.2 - 2 * 0.02 = 5.16 at the station and 4.96 locally, which are
    // the first samples the tests expect.
    static std::function<QVariant(int, int)> sample(double centre)
    {
        return [centre](int r, int) { return centre + ((r % 5) - 2) * 0.02; };
    }

    // Plays the picking of an entry in the station box: the control shows the new entry first,
    // then the workspace connects. When connecting fails, the workspace has to put the old entry
    // back into controls.station.
    void choose(const QString& entry)
    {
        controls.station = entry;
        ws.ConnectStation(entry);
    }
    QString firstSample() { return ws.dataShow().textAt(ws.state().lastHeaderRow + 1, 1); }
    // What the registry file says, for anyone who reads it.
    QString registered(const char* source) const
    {
        const auto entry = ReadRegisteredDataSource(QString::fromLatin1(source));
        return entry ? entry->location : QString();
    }

    CpkTestSystem system;
    QString stationHome;
    test::ScriptedDialogs dialogs;
    StationControls controls;
    CpkWorkspace ws{controls};
};

TEST_F(Station, ChoosingConnectsJAndTheRunReadsThatStationsLogs)
{
    choose(kStation);
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ws.connectedStation(), kStation);
    EXPECT_EQ(DriveConnection::targetOf('J'), QFileInfo(stationHome).absoluteFilePath());
    // The registry names the folder through the J: link and not the mounted folder behind it, so
    // repointing J: also changes what this source leads to.
    EXPECT_EQ(registered("KorvixTemp"), tsdb::SystemFolder(DriveLinks::linkPath('J')));
    EXPECT_TRUE(controls.stationFolder.contains(stationHome)) << controls.stationFolder.toStdString();

    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    EXPECT_EQ(registered("KorvixData"), tsdb::LogFolder(DriveLinks::linkPath('J')));
    EXPECT_EQ(firstSample(), QStringLiteral("5.16"));
    EXPECT_EQ(ws.state().sampleCount, 12);

    // Localhost reads the local logs again and leaves J: alone.
    choose(QStringLiteral("Localhost"));
    EXPECT_EQ(registered("KorvixTemp"), tsdb::SystemFolder(system.home()));
    EXPECT_EQ(DriveConnection::targetOf('J'), QFileInfo(stationHome).absoluteFilePath());
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    EXPECT_EQ(firstSample(), QStringLiteral("4.96"));
    EXPECT_EQ(ws.state().sampleCount, 10);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Station, JGivenToAnotherShareDuringTheRunLeavesTheRunOnItsStation)
{
    choose(kStation);
    // Once the run reads, another window of this user gives J: to another
    // share (the local test system's, whose logs differ).
    controls.onRunReading = [this] { DriveLinks::replace('J', system.home(), QString()); };
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    // Proves that the hook fired. Without it the test would also pass if J: had never moved.
    ASSERT_EQ(DriveConnection::targetOf('J'), QFileInfo(system.home()).absoluteFilePath());
    // The station's samples (around 5.2, 12 of them), not the local ones.
    EXPECT_EQ(firstSample().toStdString(), "5.16");
    EXPECT_EQ(ws.state().sampleCount, 12);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(Station, HostileAddressIsRefusedAndChangesNothing)
{
    choose(kStation);
    const QString temp = registered("KorvixTemp");
    choose(kHostile);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Can't connect to //ats-09]x/Ventrelo of station ")
                                                 + kHostile + QStringLiteral(": ")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(controls.station, kStation);  // the box shows the station still in use
    EXPECT_EQ(ws.connectedStation(), kStation);
    EXPECT_EQ(registered("KorvixTemp"), temp);
    EXPECT_EQ(DriveConnection::targetOf('J'), QFileInfo(stationHome).absoluteFilePath());
}

TEST_F(Station, RunRefusesWhenJNoLongerHoldsTheChosenStation)
{
    choose(kStation);
    // Another window of this user gives J: to another share meanwhile.
    DriveLinks::replace('J', system.home(), QString());
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::NotStarted);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(kStation));
    // The refusal leaves the run control enabled and the tag at 1, so the same window can start
    // another run.
    EXPECT_EQ(controls.tag, QStringLiteral("1"));
    EXPECT_TRUE(controls.runEnabled);

    // A station shown in the box that was never connected is refused alike.
    controls.station = kHostile;
    // The control was set without ConnectStation, so the box and the workspace disagree. Nothing
    // clears shown in between, so the second refusal makes two.
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::NotStarted);
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST_F(Station, GetTpListsTheSharesProgramsInEveryForm)
{
    // The three answers differ in slashes, letter case, a trailing slash and the smb scheme, yet
    // each must lead to the folder ats-01/Ventrelo. A fresh list1 each time shows that the
    // programs come from this answer.
    for (const char* answer : {R"(\\ats-01\Ventrelo)", "//ATS-01/ventrelo/", "smb://ats-01/Ventrelo"}) {
        StringList list1;
        dialogs.inputs.push_back(QString::fromLatin1(answer));
        ws.GetTestPrograms(list1);
        EXPECT_TRUE(dialogs.shown.empty()) << answer << ": " << dialogs.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(list1.items, (QStringList{"PS", "SP9"})) << answer;
        EXPECT_EQ(ws.programSource(), CpkWorkspace::ProgramSource::Remote);
        EXPECT_EQ(DriveConnection::targetOf('M'), QFileInfo(stationHome).absoluteFilePath());
    }
    // Update TP copies from the share M: holds.
    ws.UpdateCachedPrograms({QStringLiteral("SP9")});
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ProgramCache::ListCachedPrograms().contains(QStringLiteral("SP9")));
    EXPECT_TRUE(controls.programs.contains(QStringLiteral("SP9")));
}

TEST_F(Station, UpdateTpRefusesWhenMWasGivenToAnotherShare)
{
    StringList list1;
    dialogs.inputs.push_back(QStringLiteral("//ats-01/Ventrelo"));
    ws.GetTestPrograms(list1);
    // M: now leads to the local system, which has no SP9. The refusal has to point to Get TP, the
    // step that connects M: anew, and must leave the cache without SP9.
    DriveLinks::replace('M', system.home(), QString());
    ws.UpdateCachedPrograms({QStringLiteral("SP9")});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Get TP")));
    EXPECT_FALSE(ProgramCache::ListCachedPrograms().contains(QStringLiteral("SP9")));
}

TEST_F(Station, GetTpRefusesAnInvalidSharePathWithoutTrying)
{
    StringList list1;
    list1.items = QStringList{"kept"};
    // One answer has a bracket in the host, one a folder below the share and one a user name
    // before the host.
    for (const char* answer : {R"(\\ats-09]x\Ventrelo)", R"(\\ats-01\Ventrelo\Database)", "smb://me@ats-01/V"}) {
        dialogs.shown.clear();
        dialogs.inputs.push_back(QString::fromLatin1(answer));
        ws.GetTestPrograms(list1);
        ASSERT_EQ(dialogs.shown.size(), 1u) << answer;
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Can't connect to ") + QString::fromLatin1(answer)
                                                     + QStringLiteral(": ")));
        // The list filled beforehand shows that a refusal keeps the earlier programs, and the
        // empty target shows that M: was not connected at all.
        EXPECT_EQ(list1.items, QStringList{"kept"});
        EXPECT_TRUE(DriveConnection::targetOf('M').isEmpty());
    }
}

// Records whether the busy cursor showed while a message was on screen: a
// box under the busy state could not be clicked away.
class CursorWatchingDialogs : public test::ScriptedDialogs {
public:
    bool shownWhileBusy = false;
    MessageAnswer message(const QString& text, MessageIcon icon, MessageButtons buttons) override
    {
        shownWhileBusy = shownWhileBusy || QGuiApplication::overrideCursor();
        return ScriptedDialogs::message(text, icon, buttons);
    }
};

TEST_F(Station, UnreadablePasswordStoreIsShownAfterTheConnectionEnds)
{
    // No Secret Service and no gvfs: a session bus nobody listens on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvix-bus");
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("INSERT INTO TestInfor VALUES ('ats-02', 'L2', 'Bay 2', 'ATS-02', NULL)"));
    }
    // Created after the fixture's dialogs, it gets the messages while it lives; the checks below
    // read watching.shown, not dialogs.shown.
    CursorWatchingDialogs watching;
    // Connecting ats-01 brings up no message, since its share is mounted below mnt. SetUp made no
    // folder for ats-02, so that choice gets as far as the password store.
    choose(kStation);
    choose(QStringLiteral("[ATS-02]ats-02"));
    ASSERT_EQ(watching.shown.size(), 2u) << watching.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(watching.shown[0].text.contains(QStringLiteral("Secret Service")));
    EXPECT_TRUE(watching.shown[1].text.startsWith(QStringLiteral("Can't connect to //ats-02/Ventrelo of station ")));
    EXPECT_FALSE(watching.shownWhileBusy);
    EXPECT_EQ(ws.connectedStation(), kStation);
    EXPECT_EQ(controls.station, kStation);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(Station, WindowShowsTheFolderInUseAndRevertsAFailedChoice)
{
    frmAutoCpkKorvix window;
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("Combo3"));
    auto* folder = window.findChild<QLabel*>(QStringLiteral("lblStationFolder"));
    ASSERT_TRUE(combo && folder);
    EXPECT_EQ(folder->text(), QStringLiteral("Localhost: ") + system.home());

    const int station = combo->findText(kStation);
    combo->setCurrentIndex(station);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test emits
    // it to play the click.
    emit combo->activated(station);
    EXPECT_TRUE(folder->text().startsWith(kStation + QStringLiteral(" on J: "))) << folder->text().toStdString();

    const int hostile = combo->findText(kHostile);
    combo->setCurrentIndex(hostile);
    emit combo->activated(hostile);
    EXPECT_EQ(combo->currentText(), kStation);
    EXPECT_TRUE(folder->text().startsWith(kStation));
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(Station, QaBoxConnectsLAndTheTextFileDialogOpensThere)
{
    frmAutoCpkKorvix window;
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("Combo2"));
    ASSERT_TRUE(combo);
    const int station = combo->findText(kStation);
    combo->setCurrentIndex(station);
    emit combo->activated(station);
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window.workspace().qaShareFolder(), DriveLinks::linkPath('L'));
    EXPECT_TRUE(DriveConnection::targetOf('J').isEmpty());

    // An empty answer closes the file dialog without a file, so just the folder it opened in is
    // looked at.
    dialogs.files.push_back(std::nullopt);
    window.Command1_Click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].initialPath, DriveLinks::linkPath('L'));

    // "Localhost" in the QA box does nothing at all.
    const int local = combo->findText(QStringLiteral("Localhost"));
    combo->setCurrentIndex(local);
    emit combo->activated(local);
    EXPECT_EQ(window.workspace().qaShareFolder(), DriveLinks::linkPath('L'));
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace korvix
