#include "app/frmMain.h"

#include "app/AppPaths.h"
#include "app/Dialogs.h"
#include "app/DsnRegistry.h"
#include "app/Settings.h"
#include "app/Twips.h"
#include "app/WindowPlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <charconv>
#include <exception>
#include <limits>
#include <vector>

namespace korvix {
namespace {

struct JobEntry {
    const char* caption;
    const char* objectName;
};

constexpr std::array<JobEntry, frmMain::kJobCount> kJobEntries{{
    {"&Cpk", "mnuCpk"},
    {"&Adjust Load", "mnuAdjustLoad"},
    {"Combine &TP", "mnuCombineTP"},
    {"Test &Plan", "mnuTestPlan"},
}};

constexpr double kDefaultLeft = 100;
constexpr double kDefaultTop = 100;
constexpr double kDefaultWidth = 16170;
constexpr double kDefaultHeight = 9750;
constexpr int kStatusNormal = 0;
constexpr int kStatusMinimised = 1;
constexpr int kStatusMaximised = 2;

std::array<frmMain::JobOpener, frmMain::kJobCount>& openers()
{
    static std::array<frmMain::JobOpener, frmMain::kJobCount> all;
    return all;
}

std::vector<QPointer<frmMain>>& liveWindows()
{
    static std::vector<QPointer<frmMain>> all;
    return all;
}

// Decimal text of a single-precision number, as short as it reads back.
QString singleText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

float storedSingle(const char* key, double defaultValue)
{
    const double value = Settings::getNumber(QString::fromLatin1(key), defaultValue);
    // Beyond single precision the original conversion overflows: use the default.
    if (value > std::numeric_limits<float>::max() || value < -std::numeric_limits<float>::max())
        return static_cast<float>(defaultValue);
    return static_cast<float>(value);
}

// The screens' available areas, the primary screen's first.
QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    return areas;
}

}  // namespace

void frmMain::setJobOpener(Job job, JobOpener opener)
{
    openers().at(job) = std::move(opener);
    for (const auto& window : liveWindows()) {
        if (window)
            window->updateJobActions();
    }
}

QString frmMain::defaultLogFolder()
{
    return QStringLiteral("/opt/Korvix/Ventrelo/Database/Log/");
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    QMenu* tool = menuBar()->addMenu(QStringLiteral("&Tool"));
    tool->setObjectName(QStringLiteral("mnuTool"));
    for (int job = 0; job < kJobCount; ++job) {
        QAction* action = tool->addAction(QString::fromLatin1(kJobEntries[job].caption));
        action->setObjectName(QString::fromLatin1(kJobEntries[job].objectName));
        connect(action, &QAction::triggered, this, [this, job] { OpenJob(static_cast<Job>(job)); });
        m_jobActions[job] = action;
    }
    tool->addSeparator();
    m_quitAction = tool->addAction(QStringLiteral("&Quit"));
    m_quitAction->setObjectName(QStringLiteral("mnuQuit"));
    connect(m_quitAction, &QAction::triggered, this, &frmMain::Quit);

    liveWindows().emplace_back(this);
    updateJobActions();

    guarded([this] { RestorePlacement(); });
    guarded([this] { RegisterDataSources(); });
}

frmMain::~frmMain()
{
    auto& all = liveWindows();
    std::erase_if(all, [this](const QPointer<frmMain>& w) { return !w || w == this; });
}

void frmMain::updateJobActions()
{
    for (int job = 0; job < kJobCount; ++job)
        m_jobActions[job]->setEnabled(static_cast<bool>(openers()[job]));
}

void frmMain::RestorePlacement()
{
    const float left = storedSingle("MainLeft", kDefaultLeft);
    const float top = storedSingle("MainTop", kDefaultTop);
    const float width = storedSingle("MainWidth", kDefaultWidth);
    const float height = storedSingle("MainHeight", kDefaultHeight);

    const double stored = Settings::getNumber(QStringLiteral("Status"), kStatusMaximised);
    int status = static_cast<int>(stored);
    if (status != stored || status < kStatusNormal || status > kStatusMaximised)
        status = kStatusMaximised;

    const QList<QRect> areas = availableScreenAreas();
    QRect placement(Twips::toPoint(left, top), Twips::toSize(width, height));
    // Closed maximised, the store holds the maximised size: un-maximised, the
    // window would stay as large. It returns to the first start's size instead.
    if (status == kStatusMaximised && fillsAScreen(placement, areas))
        placement = QRect(Twips::toPoint(kDefaultLeft, kDefaultTop), Twips::toSize(kDefaultWidth, kDefaultHeight));
    // A monitor the window was on may be gone.
    placement = fittedIntoScreens(placement, areas);
    move(placement.topLeft());
    resize(placement.size());
    switch (status) {
    case kStatusMinimised: setWindowState(Qt::WindowMinimized); break;
    case kStatusMaximised: setWindowState(Qt::WindowMaximized); break;
    default: setWindowState(Qt::WindowNoState); break;
    }
}

void frmMain::SavePlacement()
{
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized)
        return;
    const int status = (state & Qt::WindowMaximized) ? kStatusMaximised : kStatusNormal;
    Settings::setValues({{QStringLiteral("Status"), QString::number(status)},
                         {QStringLiteral("MainLeft"), singleText(Twips::fromPixelsX(pos().x()))},
                         {QStringLiteral("MainTop"), singleText(Twips::fromPixelsY(pos().y()))},
                         {QStringLiteral("MainWidth"), singleText(Twips::fromPixelsX(width()))},
                         {QStringLiteral("MainHeight"), singleText(Twips::fromPixelsY(height()))}});
}

void frmMain::RegisterDataSources()
{
    // Failures show their own message; start-up goes on without them, and a
    // missing QA file only matters when a connection to it opens.
    RegisterAccessDsn(QStringLiteral("QAData"), AppPaths::qaDatabaseFile(), QString());
    RegisterParadoxDsn(QStringLiteral("KorvixData"), defaultLogFolder(), QString());
}

void frmMain::OpenJob(Job job)
{
    // Copied: an opener may replace itself while its window is open.
    const JobOpener opener = openers()[job];
    if (!opener)
        return;
    guarded([&] { opener(this); });
}

void frmMain::Quit()
{
    m_quitting = true;
    // exit(), not quit(): quit() would close the windows first and so save.
    QCoreApplication::exit(0);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!m_quitting)
        guarded([this] { SavePlacement(); });
    event->accept();
}

}  // namespace korvix
