#include "app/exe/JobWiring.h"
#include "app/frmMain.h"

#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace korvix {
namespace {

struct ToolCase {
    const char* name;
    frmMain::Job job;
    const char* window;       // objectName of the job window
    const char* programList;  // objectName of its list of programs
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// What the job window showed while it was open (as text, for readable failures).
struct Opened {
    std::string objectName;
    bool modal = false;
    bool overMain = false;
    std::string programs;  // sorted, one per line
};

std::string itemsOf(const QWidget* list)
{
    QStringList items;
    if (const auto* combo = qobject_cast<const QComboBox*>(list)) {
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    } else if (const auto* box = qobject_cast<const QListWidget*>(list)) {
        for (int i = 0; i < box->count(); ++i)
            items << box->item(i)->text();
    }
    items.sort();
    return items.join(QLatin1Char('\n')).toStdString();
}

// Spelled out rather than taken from the demo's own description, so that a
// demo without programs cannot pass as a window listing them all.
std::string demoProgramNames()
{
    return "ADP90-B02\nATX650-A01\nSRV1200-C03";
}

int runCommand(const QString& name, const QStringList& arguments)
{
    for (const CliCommand& command : jobCommands()) {
        if (command.name == name)
            return command.run(QStringList{name} + arguments);
    }
    ADD_FAILURE() << "no command " << name.toStdString();
    return -1;
}

class ToolMenuTest : public ::testing::TestWithParam<ToolCase> {
protected:
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        // The demo as `demo` writes it: test system, win.ini Home, data
        // sources and the QA program cache.
        const QString home = root.makeFolder(QStringLiteral("home"));
        ASSERT_LE(home.size(), 49) << "the temporary folder lies too deep for win.ini's Home: " << home.toStdString();
        ASSERT_EQ(runCommand(QStringLiteral("demo"), {home}), 0);
        wireJobOpeners();
    }
    void TearDown() override
    {
        for (int job = 0; job < frmMain::kJobCount; ++job)
            frmMain::setJobOpener(static_cast<frmMain::Job>(job), nullptr);
    }

    test::ScopedTestRoot root;
    test::ScriptedDialogs dialogs;
};

TEST_P(ToolMenuTest, OpensItsWindowModallyOverTheMainWindowWithTheDemoPrograms)
{
    frmMain main;
    main.show();
    QAction* entry = main.jobAction(GetParam().job);
    ASSERT_TRUE(entry->isEnabled());
    const auto* tool = main.findChild<QMenu*>(QStringLiteral("mnuTool"));
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->actions().contains(entry));

    // The entry returns only when its window closes: look at the window from
    // inside its modal loop, then close it as the user would.
    std::optional<Opened> opened;
    QDeadlineTimer deadline(10000);
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window) {
            if (deadline.hasExpired()) {
                poll.stop();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != &main)
                        w->close();
            }
            return;
        }
        poll.stop();
        Opened seen;
        seen.objectName = window->objectName().toStdString();
        seen.modal = window->windowModality() != Qt::NonModal;
        seen.overMain = window->parentWidget() == &main;
        if (const auto* list = window->findChild<QWidget*>(QString::fromLatin1(GetParam().programList)))
            seen.programs = itemsOf(list);
        opened = seen;
        window->close();
    });
    poll.start();
    entry->trigger();
    poll.stop();

    ASSERT_TRUE(opened.has_value()) << "no modal window opened";
    EXPECT_EQ(opened->objectName, GetParam().window);
    EXPECT_TRUE(opened->modal);
    EXPECT_TRUE(opened->overMain);
    EXPECT_EQ(opened->programs, demoProgramNames());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ToolMenu, ToolMenuTest,
    ::testing::Values(ToolCase{"Cpk", frmMain::Cpk, "frmAutoCpkKorvix", "Combo1"},
                      ToolCase{"AdjustLoad", frmMain::AdjustLoad, "frmAdjustload", "Combo1"},
                      ToolCase{"CombineTp", frmMain::CombineTp, "frmCombineTP", "lstTestProgram"},
                      ToolCase{"TestPlan", frmMain::TestPlan, "frmTestplan", "Combo1"}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
