#include "app/AppPaths.h"
#include "app/DsnRegistry.h"
#include "app/Settings.h"
#include "app/Twips.h"
#include "app/frmMain.h"

#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace korvix {
namespace {

const QStringList kPlacementKeys{"Status", "MainLeft", "MainTop", "MainWidth", "MainHeight"};

class frmMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        for (int job = 0; job < frmMain::kJobCount; ++job)
            frmMain::setJobOpener(static_cast<frmMain::Job>(job), nullptr);
    }
    void TearDown() override { SetUp(); }

    // What the store holds, "<absent>" for a missing key.
    static QStringList stored()
    {
        QStringList values;
        for (const QString& key : kPlacementKeys)
            values << Settings::get(key, "<absent>");
        return values;
    }

    static void storePlacement(const QStringList& values)
    {
        for (int i = 0; i < kPlacementKeys.size(); ++i)
            Settings::set(kPlacementKeys[i], values[i]);
    }

    test::ScopedTestRoot root;
    test::ScriptedDialogs dialogs;
};

TEST_F(frmMainTest, FirstStartUsesTheDefaultPlacementThenMaximises)
{
    frmMain w;
    EXPECT_EQ(w.pos(), Twips::toPoint(100, 100));
    EXPECT_EQ(w.size(), Twips::toSize(16170, 9750));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(dialogs.shown.empty());
}

struct RestoreCase {
    const char* name;
    QStringList stored;  // Status, MainLeft, MainTop, MainWidth, MainHeight
    double left, top, width, height;
    Qt::WindowState state;
};

class frmMainRestore : public frmMainTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(frmMainRestore, AppliesStoredPlacement)
{
    storePlacement(GetParam().stored);
    frmMain w;
    EXPECT_EQ(w.pos(), Twips::toPoint(GetParam().left, GetParam().top));
    EXPECT_EQ(w.size(), Twips::toSize(GetParam().width, GetParam().height));
    EXPECT_EQ(w.windowState(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, frmMainRestore,
    ::testing::Values(
        RestoreCase{"normal", {"0", "1500", "750", "9000", "6000"}, 1500, 750, 9000, 6000, Qt::WindowNoState},
        RestoreCase{"minimised", {"1", "1500", "750", "9000", "6000"}, 1500, 750, 9000, 6000, Qt::WindowMinimized},
        RestoreCase{"maximised", {"2", "0", "0", "9000", "6000"}, 0, 0, 9000, 6000, Qt::WindowMaximized},
        RestoreCase{"fractional_twips", {"0", "1507.5", "100", "9000.25", "6000"}, 1507.5, 100, 9000.25, 6000,
                    Qt::WindowNoState},
        RestoreCase{"non_numeric_falls_back", {"zero", "left", "", "9000x", "huge"}, 100, 100, 16170, 9750,
                    Qt::WindowMaximized},
        RestoreCase{"status_out_of_range", {"7", "1500", "750", "9000", "6000"}, 1500, 750, 9000, 6000,
                    Qt::WindowMaximized}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored where no screen is now (a monitor unplugged): the window comes back
// onto the screen, as large as it was when that fits.
TEST_F(frmMainTest, APlacementMostlyOffTheScreenIsMovedInside)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const double farRight = Twips::fromPixelsX(available.right() + 200);
    const double farBelow = Twips::fromPixelsY(available.bottom() + 50);
    for (const QStringList& stored : {QStringList{"0", QString::number(farRight), "750", "6000", "4000"},
                                      QStringList{"0", "-30000", "750", "6000", "4000"},
                                      QStringList{"0", "1500", QString::number(farBelow), "6000", "4000"}}) {
        storePlacement(stored);
        frmMain w;
        const QRect placed(w.pos(), w.size());
        EXPECT_TRUE(available.contains(placed)) << stored.join(' ').toStdString();
        EXPECT_EQ(w.size(), Twips::toSize(6000, 4000));
        EXPECT_EQ(w.windowState(), Qt::WindowNoState);
    }
}

// Closed maximised, the store holds the maximised size; the window keeps a
// smaller one to return to when it is un-maximised.
TEST_F(frmMainTest, AMaximisedWindowKeepsANormalSizeToReturnTo)
{
    {
        frmMain w;
        w.show();
        QApplication::processEvents();
        ASSERT_TRUE(w.windowState() & Qt::WindowMaximized);
        ASSERT_TRUE(w.close());
    }
    const QSize maximised = Twips::toSize(Settings::getNumber("MainWidth", -1), Settings::getNumber("MainHeight", -1));
    frmMain again;
    again.show();
    QApplication::processEvents();
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    again.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_EQ(again.size(), Twips::toSize(16170, 9750));
    EXPECT_NE(again.size(), maximised);
}

TEST_F(frmMainTest, ClosingMinimisedLeavesAllFiveKeys)
{
    const QStringList before{"0", "1500", "750", "9000", "6000"};
    storePlacement(before);
    frmMain w;
    w.show();
    w.setWindowState(Qt::WindowMinimized);
    w.move(Twips::toPoint(3000, 3000));
    ASSERT_TRUE(w.close());
    EXPECT_EQ(stored(), before);
}

TEST_F(frmMainTest, ClosingMaximisedWritesStatusTwoAndTheReportedGeometry)
{
    frmMain w;
    w.show();
    w.setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    const QPoint pos = w.pos();
    const QSize size = w.size();
    ASSERT_TRUE(w.close());
    EXPECT_EQ(Settings::get("Status", ""), "2");
    EXPECT_NEAR(Settings::getNumber("MainLeft", -1), Twips::fromPixelsX(pos.x()), 0.01);
    EXPECT_NEAR(Settings::getNumber("MainTop", -1), Twips::fromPixelsY(pos.y()), 0.01);
    EXPECT_NEAR(Settings::getNumber("MainWidth", -1), Twips::fromPixelsX(size.width()), 0.01);
    EXPECT_NEAR(Settings::getNumber("MainHeight", -1), Twips::fromPixelsY(size.height()), 0.01);
}

TEST_F(frmMainTest, NormalPlacementRoundTripsThroughTheStore)
{
    QPoint pos;
    QSize size;
    {
        storePlacement({"0", "100", "100", "9000", "6000"});
        frmMain w;
        w.show();
        w.setGeometry(QRect(QPoint(210, 130), QSize(700, 480)));
        QApplication::processEvents();
        pos = w.pos();
        size = w.size();
        ASSERT_TRUE(w.close());
    }
    EXPECT_EQ(Settings::get("Status", ""), "0");
    frmMain again;
    EXPECT_EQ(again.pos(), pos);
    EXPECT_EQ(again.size(), size);
    EXPECT_EQ(again.windowState(), Qt::WindowNoState);
}

TEST_F(frmMainTest, QuitEndsTheEventLoopAndWritesNothing)
{
    for (const Qt::WindowState state : {Qt::WindowNoState, Qt::WindowMaximized}) {
        {
            frmMain w;
            w.show();
            w.setWindowState(state);
            QTimer::singleShot(0, w.quitAction(), &QAction::trigger);
            // A guard so that a Quit that failed to end the loop fails the test instead of hanging it.
            bool guardFired = false;
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [&] { guardFired = true; QCoreApplication::exit(1); });
            guard.start(5000);
            EXPECT_EQ(QApplication::exec(), 0);
            EXPECT_FALSE(guardFired);
            EXPECT_TRUE(w.isVisible()) << "Quit must not go through closing";
        }
        EXPECT_FALSE(QFile::exists(AppPaths::settingsFile()));
        EXPECT_EQ(stored(), QStringList(5, "<absent>"));
    }
}

TEST_F(frmMainTest, CaptionStatusBarAndToolMenu)
{
    frmMain w;
    EXPECT_EQ(w.windowTitle(), "Korvix4100 Tools");
    ASSERT_NE(w.findChild<QStatusBar*>(), nullptr);
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());

    const QList<QAction*> top = w.menuBar()->actions();
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0]->text(), "&Tool");
    QStringList captions;
    for (QAction* a : top[0]->menu()->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(captions, (QStringList{"&Cpk", "&Adjust Load", "Combine &TP", "Test &Plan", "-", "&Quit"}));
    for (int job = 0; job < frmMain::kJobCount; ++job)
        EXPECT_FALSE(w.jobAction(static_cast<frmMain::Job>(job))->isEnabled()) << job;
    EXPECT_TRUE(w.quitAction()->isEnabled());
}

TEST_F(frmMainTest, OpenerEnablesItsEntryAndGetsTheMainWindow)
{
    frmMain w;
    QWidget* parentSeen = nullptr;
    int calls = 0;
    frmMain::setJobOpener(frmMain::CombineTp, [&](QWidget* parent) {
        parentSeen = parent;
        ++calls;
    });
    EXPECT_TRUE(w.jobAction(frmMain::CombineTp)->isEnabled());
    EXPECT_FALSE(w.jobAction(frmMain::Cpk)->isEnabled());
    w.jobAction(frmMain::CombineTp)->trigger();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(parentSeen, &w);

    frmMain later;  // openers set before a window exists apply too
    EXPECT_TRUE(later.jobAction(frmMain::CombineTp)->isEnabled());
}

TEST_F(frmMainTest, FailingJobShowsItsErrorAndTheWindowGoesOn)
{
    frmMain w;
    frmMain::setJobOpener(frmMain::TestPlan, [](QWidget*) { throw std::runtime_error("no program"); });
    EXPECT_NO_THROW(w.jobAction(frmMain::TestPlan)->trigger());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "no program");
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
}

TEST_F(frmMainTest, StartUpRegistersBothDataSourcesWithoutTheQaFile)
{
    ASSERT_FALSE(QFile::exists(AppPaths::qaDatabaseFile()));
    frmMain w;
    const auto qa = LookUpDataSource("QAData");
    ASSERT_TRUE(qa.has_value());
    EXPECT_EQ(qa->kind, DataSourceEntry::Kind::Access);
    EXPECT_EQ(qa->location, AppPaths::qaDatabaseFile());
    EXPECT_EQ(qa->userName, "");
    const auto log = LookUpDataSource("KorvixData");
    ASSERT_TRUE(log.has_value());
    EXPECT_EQ(log->kind, DataSourceEntry::Kind::Paradox);
    EXPECT_EQ(log->location, frmMain::defaultLogFolder());
    EXPECT_TRUE(log->location.endsWith('/'));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(frmMainTest, UnwritableRegistryWarnsTwiceAndStartUpGoesOn)
{
    ASSERT_TRUE(QDir().mkpath(AppPaths::registryFile()));
    frmMain w;
    EXPECT_EQ(dialogs.texts(), QStringList(2, QStringLiteral("Write to REG failed, please login as administrator "
                                                             "(Can't read %1: Is a directory)")
                                                  .arg(AppPaths::registryFile())));
    EXPECT_EQ(w.windowTitle(), "Korvix4100 Tools");
}

}  // namespace
}  // namespace korvix
