/*
 * Drives the Cpk window through its own controls and checks what a user would notice: captions,
 * enabled states, grid texts and colours, messages, files and the clipboard. The base fixture
 * prepares a test system and a set of scripted dialogs; a test then opens a window, fills in
 * program and dates and clicks Run. The click returns when the run is over, so assertions after it
 * see the final state, while code that must act during a run hangs on the progress bar's
 * valueChanged signal. Answers, file names and inputs are queued before the action that asks for
 * them. The last test needs no window: it ties a grid, its table model and its view together
 * directly.
 */
#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "app/AppPaths.h"
#include "app/DsnRegistry.h"
#include "cpk/grid/DateText.h"
#include "cpk/grid/NumberText.h"
#include "cpk/grid/GridTableModel.h"
#include "cpk/gridview/GridTableView.h"
#include "cpk/window/frmAutoCpkKorvix.h"

#include <QApplication>
#include <QBrush>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::CpkTestSystem;

// The date of the logs in the base fixture and the first day of the twelve-day one. Lying far in
// the past, it cannot be mistaken for the current date that a new window puts in its date boxes.
const QDate kDay(2010, 1, 5);

// The window reads the clock itself: a test that starts just before midnight
// may see either day.
::testing::AssertionResult isToday(const QString& text, const QDate& before)
{
    // `before` must be taken ahead of opening the window. This second reading comes after it, so
    // the window's own reading lies between the two and equals one of them, even if midnight
    // passes in between.
    const QDate after = QDate::currentDate();
    if (text == DateText::format(before) || text == DateText::format(after))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text.toStdString() << " is not " << DateText::format(after).toStdString();
}

// Searches the whole tree below the window by object name and gives null when the name is missing
// or the widget is not a W. Callers mostly use the result unchecked, so renaming a control in the
// window crashes tests instead of failing them with a message; the inventory test is the one that
// reports the missing name.
template <typename W = QWidget>
W* child(QWidget& window, const char* name)
{
    return window.findChild<W*>(QString::fromLatin1(name));
}

// One row of the inventory: what a freshly opened window must show for one control.
struct Control {
    const char* name;
    const char* kind;       // class name
    const char* text;       // caption or text, "" when none is set
    const char* container;  // object name of the nearest named container
    bool hidden;            // hidden in its own right
};

// Gives the one string that stands for a widget in the inventory, whatever its kind. The button
// branch serves push buttons, tool buttons and check boxes alike, since they share
// QAbstractButton; a kind without a branch gives an empty string.
QString textOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    // A combo box that is not editable gives an empty string. The rows for Combo1 ("PS-1") and
    // Combo2 ("Localhost") therefore also require these two boxes to be editable.
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable() ? c->currentText() : QString();
    // A menu is recognised by its first entry, so putting another action in front of "&Select all"
    // breaks the inventory row of mnuAction.
    if (auto* m = qobject_cast<QMenu*>(w))
        return m->actions().isEmpty() ? QString() : m->actions().first()->text();
    return {};
}

// Walks up the parents to the first one with a name of its own. Unnamed layout helpers and Qt's
// internal widgets, whose names start with "qt_", are passed over, so wrapping a control in an
// unnamed widget does not change the result.
QString containerOf(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName();
    return {};
}

// The window is a local of the test body and so is destroyed before the members of this fixture;
// it can still use the test system and the scripted dialogs while it closes.
class CpkWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The loads are one shared instance for the whole process, so changes made by an earlier
        // test would otherwise carry over into this one.
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PS-1"), 2, 2);
        system.addProgram(QStringLiteral("PS-2"), 1, 1);
        test::addLogWithSecondItemFailing(system, QStringLiteral("PS-1"), kDay);
        system.build();
        // PS-1 alone is cached, so Combo1 offers one program when the window opens. PS-2 stays
        // uncached and is brought in through the cache panel; the counts in CachePanel rest on
        // this.
        system.cache({QStringLiteral("PS-1")});
    }
    // Opening reads the settings and the databases, so files a test wants the window to meet must
    // be in place before this call. The window is shown as well, because isVisible() is false for
    // each child of a window that is not shown.
    std::unique_ptr<frmAutoCpkKorvix> open()
    {
        auto w = std::make_unique<frmAutoCpkKorvix>();
        w->show();
        return w;
    }
    // Sets both ends of the range to the same day, which makes a run over exactly the logs of
    // kDay.
    void choose(frmAutoCpkKorvix& w)
    {
        child<QComboBox>(w, "Combo1")->setCurrentText(QStringLiteral("PS-1"));
        child<QLineEdit>(w, "Text1")->setText(DateText::format(kDay));
        child<QLineEdit>(w, "Text2")->setText(DateText::format(kDay));
    }
    // sendEvent() delivers at once and returns after the handler has run, so this works from
    // inside a slot while a run is on the stack, and the events can live on the stack too.
    static void pressEsc(QWidget* target)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }

    CpkTestSystem system;
    // What the window asks is answered from the queues `answers`, `files` and `inputs`; what it
    // showed or requested is read back from `shown` and `fileRequests`.
    test::ScriptedDialogs dialogs;
};

TEST_F(CpkWindow, EveryControlOfTheInventory)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Cpk---Korvix"));
    const Control inventory[] = {
        {"Calendar", "QCalendarWidget", "", "frmAutoCpkKorvix", true},
        {"Picture1", "QLabel", "", "frmAutoCpkKorvix", true},
        {"DataInput", "korvix::GridTableView", "", "frmAutoCpkKorvix", true},
        {"fraFromFile", "QGroupBox", "From File", "frmAutoCpkKorvix", true},
        {"Combo2", "QComboBox", "Localhost", "fraFromFile", false},
        {"Command1", "QToolButton", "", "fraFromFile", false},
        {"Text3", "QLineEdit", "", "fraFromFile", false},
        {"DataShow", "korvix::GridTableView", "", "frmAutoCpkKorvix", false},
        {"fraSetting", "QGroupBox", "Setting", "frmAutoCpkKorvix", false},
        {"fraCache", "QFrame", "", "fraSetting", true},
        {"List1", "QListWidget", "", "fraCache", false},
        {"List2", "QListWidget", "", "fraCache", false},
        {"cmdGetTP", "QPushButton", "&Get TP", "fraCache", false},
        {"cmdDelTP", "QPushButton", "&Del TP", "fraCache", false},
        {"cmdUpdateTP", "QPushButton", "&Update TP", "fraCache", false},
        {"Picture2", "QFrame", "", "fraSetting", false},
        {"Check1", "QCheckBox", "Adjust all items", "Picture2", false},
        {"Check2", "QCheckBox", "Check all test program", "Picture2", false},
        {"Check4", "QCheckBox", "Cpk From Text File", "Picture2", false},
        {"Check3", "QCheckBox", "Save Cpk as Value", "Picture2", false},
        {"Command2", "QPushButton", "Run", "fraSetting", false},
        {"cmdSave", "QPushButton", "Save", "fraSetting", false},
        {"cmdAdjust", "QPushButton", "Adjust", "fraSetting", false},
        {"cmdScreening", "QPushButton", "Screening", "fraSetting", false},
        {"Check5", "QCheckBox", "Test setting from local", "fraSetting", true},
        {"Check6", "QCheckBox", "Add Folder", "fraSetting", true},
        {"Check7", "QCheckBox", "Using Copy to save", "fraSetting", true},
        {"Combo3", "QComboBox", "", "fraSetting", false},
        {"Combo1", "QComboBox", "PS-1", "fraSetting", false},
        {"Text1", "QLineEdit", "", "fraSetting", false},
        {"Text2", "QLineEdit", "", "fraSetting", false},
        {"CmdDate(0)", "QToolButton", "", "fraSetting", false},
        {"CmdDate(1)", "QToolButton", "", "fraSetting", false},
        {"Text4", "QLineEdit", "30", "fraSetting", false},
        {"Text5", "QLineEdit", "1.33", "fraSetting", false},
        {"Label3", "QLabel", "Information", "fraSetting", false},
        {"Image1", "QLabel", "", "fraSetting", false},
        {"mnuAction", "QMenu", "&Select all", "frmAutoCpkKorvix", true},
        {"mnuRemoveAction", "QMenu", "Remove all", "frmAutoCpkKorvix", true},
    };
    for (const Control& c : inventory) {
        SCOPED_TRACE(c.name);
        QWidget* widget = child(*w, c.name);
        // Fatal, because the checks below dereference the widget: the test ends at the first
        // control that is missing.
        ASSERT_NE(widget, nullptr);
        // The class name is that of the actual object, namespace included. A control replaced by a
        // subclass with its own Q_OBJECT fails here even though child() still finds it.
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        // An empty text in the table means "not compared", not "must be empty": Text1 and Text2
        // hold today's date, which a fixed table cannot state.
        if (*c.text) {
            EXPECT_EQ(textOf(widget), QString::fromLatin1(c.text));
        }
        EXPECT_EQ(containerOf(widget), QString::fromLatin1(c.container));
        // isHidden() tells the widget's own state, not that of its parents. List1 gives false
        // although the frame fraCache around it is hidden; isVisible() would give false for both.
        EXPECT_EQ(widget->isHidden(), c.hidden);
    }
    EXPECT_TRUE(child<QCheckBox>(*w, "Check5")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*w, "Check4")->isChecked());
    // The tag is 1 while Command2 reads "Run"; the stop tests check that it is back at this value
    // when a run has ended.
    EXPECT_EQ(child<QPushButton>(*w, "Command2")->property("tag").toString(), QStringLiteral("1"));
    for (const char* button : {"Command2", "cmdSave", "cmdAdjust", "cmdScreening", "cmdGetTP", "cmdDelTP", "cmdUpdateTP"}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(child<QPushButton>(*w, button)->font().family(), QStringLiteral("Tahoma"));
        EXPECT_DOUBLE_EQ(child<QPushButton>(*w, button)->font().pointSizeF(), 8.25);
    }
    EXPECT_EQ(child<QLineEdit>(*w, "Text4")->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(child<QLineEdit>(*w, "Text4")->font().pointSize(), 9);
}

TEST_F(CpkWindow, OpensWithItsWorkspacePrepared)
{
    const QDate before = QDate::currentDate();
    auto w = open();
    const auto* combo3 = child<QComboBox>(*w, "Combo3");
    ASSERT_EQ(combo3->count(), 1);
    EXPECT_EQ(combo3->currentText(), QStringLiteral("Localhost"));
    EXPECT_TRUE(isToday(child<QLineEdit>(*w, "Text1")->text(), before));
    EXPECT_EQ(child<QLineEdit>(*w, "Text2")->text(), child<QLineEdit>(*w, "Text1")->text());
    // The shape before the first run. A run replaces it, for instance with 45 rows and 5 columns
    // for PS-1, so row numbers from here do not hold afterwards.
    EXPECT_EQ(w->workspace().dataShow().rows(), 51);
    EXPECT_EQ(w->workspace().dataShow().cols(), 10);
    const auto temp = LookUpDataSource(QStringLiteral("KorvixTemp"));
    ASSERT_TRUE(temp.has_value());
    EXPECT_EQ(temp->location, system.home() + QStringLiteral("/Database/Atedb/System/"));
    // The grid view shows the model; fixed cells in the header look.
    auto* view = child<GridTableView>(*w, "DataShow");
    EXPECT_EQ(view->model()->rowCount(), 51);
    // The Cpk caption is in row 10 of the grid as opened, whereas the Cpk values of a finished run
    // are read from row 5.
    EXPECT_EQ(view->model()->index(10, 0).data().toString(), QStringLiteral("Cpk"));
    // Maximised on a 1280-pixel laptop screen, every control stays on it.
    EXPECT_LE(w->minimumSizeHint().width(), 1280);
    // The grid keeps its 600 twips; the view widens the caption column to
    // its widest caption ("+12VA", "Sigma") and never below 40 pixels.
    EXPECT_EQ(w->workspace().dataShow().colWidth(0), 600);
    // 600 twips are 600 / 1440 inch, which at 96 dots per inch gives 40 pixels.
    EXPECT_GE(view->columnWidth(0), 40);
    const QFontMetrics metrics(view->font());
    // The item delegate keeps this margin on either side of a cell's text.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    // Goes through all the captions instead of the longest one known today, so a new, wider
    // caption that the column does not fit is reported by its text.
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QString text = view->model()->index(row, 0).data().toString();
        EXPECT_LE(metrics.horizontalAdvance(text) + margins, view->columnWidth(0)) << text.toStdString();
    }
}

TEST_F(CpkWindow, UnreadableQaDatabaseStillOffersLocalhost)
{
    QFile qa(AppPaths::qaDatabaseFile());
    // WriteOnly truncates an existing file, so the 4096 bytes written next are its whole content.
    // This must happen before open(), which is when the window reads the database.
    ASSERT_TRUE(qa.open(QIODevice::WriteOnly));
    qa.write(QByteArray(4096, 'x'));
    qa.close();
    auto w = open();
    // One message, although two boxes go without their list. The check is fatal because the next
    // line reads the first entry.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    for (const char* box : {"Combo3", "Combo2"}) {
        SCOPED_TRACE(box);
        ASSERT_EQ(child<QComboBox>(*w, box)->count(), 1);
        EXPECT_EQ(child<QComboBox>(*w, box)->currentText(), QStringLiteral("Localhost"));
    }
}

TEST_F(CpkWindow, RunFillsAndColoursTheGrid)
{
    auto w = open();
    choose(*w);
    // The whole run happens inside this click. An unexpected message would be recorded in `shown`,
    // and its text is printed by the check that follows.
    child<QPushButton>(*w, "Command2")->click();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    const QAbstractItemModel* model = child<GridTableView>(*w, "DataShow")->model();
    // Rows 0 to 14 hold the name, the settings and the statistics; the 30 samples fill rows 15 to
    // 44, which makes 45 rows.
    EXPECT_EQ(model->rowCount(), 14 + 30 + 1);
    // The caption column and the four items of PS-1.
    EXPECT_EQ(model->columnCount(), 5);
    // Row 5 holds the Cpk and column 2 the second item, the one the fixture's logs make fail. A
    // failed Cpk is yellow on blue; the passing one beside it has blue text.
    const QModelIndex failedCpk = model->index(5, 2);
    EXPECT_EQ(failedCpk.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_EQ(failedCpk.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 255, 0));
    EXPECT_EQ(model->index(5, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_EQ(model->index(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(250, 250, 200));
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), QStringLiteral("Cpk Failed"));
    EXPECT_EQ(child<QPushButton>(*w, "Command2")->text(), QStringLiteral("Run"));
    EXPECT_TRUE(child<QPushButton>(*w, "cmdSave")->isEnabled());
    // The tooltip gives the reason while Save is disabled, so it must be gone once the button can
    // be used.
    EXPECT_TRUE(child<QPushButton>(*w, "cmdSave")->toolTip().isEmpty());
    EXPECT_TRUE(child<QProgressBar>(*w, "progressBar")->isHidden());
}

// The parameter is the user's answer to the question whether to stop.
class CpkWindowStop : public CpkWindow, public testing::WithParamInterface<MessageAnswer> {};

TEST_P(CpkWindowStop, EscDuringTheRun)
{
    auto w = open();
    choose(*w);
    auto* run = child<QPushButton>(*w, "Command2");
    // Esc on item 2, pressed in the program box as a user would.
    int item = 0;
    // The signal is delivered directly, so this code runs in the middle of the run, inside the
    // click further down.
    QObject::connect(child<QProgressBar>(*w, "progressBar"), &QProgressBar::valueChanged, [&](int) {
        // The label is tested first, so progress reported while the logs load does not advance
        // `item`. From the moment the label starts with "Cpk", the count follows the items.
        if (child<QLabel>(*w, "Label3")->text().startsWith(QLatin1String("Cpk")) && ++item == 2) {
            EXPECT_EQ(run->text(), QStringLiteral("Stop"));
            EXPECT_FALSE(child<QPushButton>(*w, "cmdSave")->isEnabled());
            pressEsc(child(*w, "Combo1"));
        }
    });
    // Must be queued before the click, since the question comes up before click() returns.
    dialogs.answers.push_back(GetParam());
    run->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Are you sure to stop calc."));
    // With Yes, item 2 gets no column: the caption column and item 1 remain, 2 in all. With No the
    // run goes on to the end and gives 1 + 4 = 5.
    EXPECT_EQ(w->workspace().dataShow().cols(), GetParam() == MessageAnswer::Yes ? 2 : 5);
    EXPECT_EQ(run->text(), QStringLiteral("Run"));
    EXPECT_EQ(run->property("tag").toString(), QStringLiteral("1"));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_TRUE(w->isVisible());  // Esc never closes the window
}

INSTANTIATE_TEST_SUITE_P(Answers, CpkWindowStop, testing::Values(MessageAnswer::No, MessageAnswer::Yes),
                         [](const testing::TestParamInfo<MessageAnswer>& info) {
                             // gtest builds the test names from this, so the result must be unique
                             // for each value and made of letters, digits and underscores.
                             return std::string(info.param == MessageAnswer::Yes ? "Yes" : "No");
                         });

// Stop, answered No, gives Save back while the run goes on; a click on it
// then writes nothing under the run and says why.
TEST_F(CpkWindow, SaveDuringTheRunSaysToWait)
{
    auto w = open();
    choose(*w);
    auto* run = child<QPushButton>(*w, "Command2");
    auto* save = child<QPushButton>(*w, "cmdSave");
    int item = 0;
    QObject::connect(child<QProgressBar>(*w, "progressBar"), &QProgressBar::valueChanged, [&](int) {
        // Progress during loading is not counted; `item` is to follow the evaluated items.
        if (!child<QLabel>(*w, "Label3")->text().startsWith(QLatin1String("Cpk")))
            return;
        ++item;
        if (item == 2) {
            run->click();  // Stop
        } else if (item == 3) {
            // By now the stop question has been answered No. A failing ASSERT leaves just this
            // lambda, not the test: the run continues and the checks after the click are still
            // made.
            ASSERT_TRUE(save->isEnabled());
            save->click();
            EXPECT_TRUE(w->workspace().isRunning());
        }
    });
    dialogs.answers.push_back(MessageAnswer::No);
    run->click();
    ASSERT_EQ(dialogs.shown.size(), 2u) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Are you sure to stop calc."));
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Wait until the run has ended"));
    // The refusal comes before a file name is asked for, so no file dialog was requested.
    EXPECT_TRUE(dialogs.fileRequests.empty());
    // All four items have their column, so neither the question nor the refused save cut the run
    // short.
    EXPECT_EQ(w->workspace().dataShow().cols(), 5);
    EXPECT_TRUE(w->workspace().isIdle());
}

TEST_F(CpkWindow, StopButtonAsksAtTheNextItem)
{
    auto w = open();
    choose(*w);
    auto* run = child<QPushButton>(*w, "Command2");
    int item = 0;
    QObject::connect(child<QProgressBar>(*w, "progressBar"), &QProgressBar::valueChanged, [&](int) {
        if (child<QLabel>(*w, "Label3")->text().startsWith(QLatin1String("Cpk")) && ++item == 3) {
            w->close();  // refused while the run is on the stack
            EXPECT_TRUE(w->isVisible());
            run->click();
        }
    });
    dialogs.answers.push_back(MessageAnswer::Yes);
    run->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The stop came during item 3, which gets no column: the caption column plus items 1 and 2.
    EXPECT_EQ(w->workspace().dataShow().cols(), 3);
}

// Loading is most of a run: the window stays and Esc stops it there too.
TEST_F(CpkWindow, ClosingAndEscWhileTheLogsLoad)
{
    auto w = open();
    choose(*w);
    auto* run = child<QPushButton>(*w, "Command2");
    // Lets the attempt happen once and, checked after the run, proves that it happened at all;
    // without that check the test could not tell a missed loading phase from a good result.
    bool asked = false;
    // The bar starts at 0 before the first table is read; the Run button is
    // not yet the Stop button.
    QObject::connect(child<QProgressBar>(*w, "progressBar"), &QProgressBar::valueChanged, [&](int value) {
        if (!asked && value == 0 && !run->isEnabled()) {
            asked = true;
            w->close();
            EXPECT_TRUE(w->isVisible());
            pressEsc(child(*w, "Combo1"));
        }
    });
    dialogs.answers.push_back(MessageAnswer::Yes);
    run->click();
    EXPECT_TRUE(asked);
    ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Are you sure to stop calc."));
    // No item was evaluated, because the stop came before the calculation began.
    EXPECT_EQ(w->workspace().state().resultColumn, 0);
    EXPECT_EQ(run->text(), QStringLiteral("Run"));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(w->workspace().isRunning());
    // The same close that was refused during the run goes through now that nothing is running.
    w->close();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(CpkWindow, FocusGoesToTheGridAfterARun)
{
    auto w = open();
    choose(*w);
    auto* text4 = child<QLineEdit>(*w, "Text4");
    // Puts the focus in a text box first, so that finding it in the grid afterwards is the work of
    // the run and not of the click, since click() does not move the focus.
    text4->setFocus();
    child<QPushButton>(*w, "Command2")->click();
    EXPECT_TRUE(child(*w, "DataShow")->hasFocus());
    EXPECT_FALSE(text4->hasFocus());
}

// The hidden input grid is told its size when the load ends, not once per
// daily table: a run over twelve days of two parts resets its view as often
// as a run over one day, and the view then shows the grid's size.
class CpkWindowOverDays : public CpkWindow {
protected:
    // Replaces the base set-up instead of extending it, because the failing log and PS-2 would
    // disturb the counts and the "Cpk OK" expected here.
    void SetUp() override
    {
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PS-1"), 2, 2);
        const QStringList columns = test::itemColumns(2, 2);
        for (int d = 0; d < kDays; ++d) {
            // The four column names are shared out by part: part 1 takes the first two, part 2 the
            // other two. The values swing around a multiple of 5 by at most 0.1, for example 4.9,
            // 4.95, 5.0, 5.05 and 5.1 in the first column, so the items pass.
            for (int part = 1; part <= 2; ++part)
                system.addLog(QStringLiteral("PS-1"), kDay.addDays(d), part, columns.mid(2 * (part - 1), 2), 10,
                              [](int r, int c) { return QVariant(5.0 * (c + 1) + (r % 5 - 2) * 0.05); });
        }
        system.build();
        system.cache({QStringLiteral("PS-1")});
    }
    // The input view's model resets during a run over `days` days.
    int resetsOverDays(frmAutoCpkKorvix& w, int days)
    {
        // choose() sets both dates to the first day, so the end date has to be moved after it. The
        // range includes both ends: twelve days end eleven days after the start.
        choose(w);
        child<QLineEdit>(w, "Text2")->setText(DateText::format(kDay.addDays(days - 1)));
        const QAbstractItemModel* model = child<GridTableView>(w, "DataInput")->model();
        int resets = 0;
        const auto connection = QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        child<QPushButton>(w, "Command2")->click();
        // The lambda writes to the local `resets`; left connected, the next reset would write to a
        // variable that no longer exists.
        QObject::disconnect(connection);
        return resets;
    }
    static constexpr int kDays = 12;
};

TEST_F(CpkWindowOverDays, TheInputGridIsResetOncePerRunNotPerTable)
{
    auto w = open();
    const int oneDay = resetsOverDays(*w, 1);
    // Runs in the same window as the first count, so both start from the same controls and differ
    // in the end date and in what the first run left behind.
    const int twelveDays = resetsOverDays(*w, kDays);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    // The two counts are compared with each other, not with a fixed number, so a run may reset the
    // view more than once as long as the number of days does not matter. The next check rules out
    // that both are zero.
    EXPECT_EQ(twelveDays, oneDay) << "resets over one day: " << oneDay;
    EXPECT_GE(oneDay, 1);
    auto* input = child<GridTableView>(*w, "DataInput");
    // 4 items of 2 parts, 30 of the 120 records.
    EXPECT_EQ(input->model()->columnCount(), 5);
    // The name row and 30 samples; the input grid has no rows for statistics as the result grid
    // has.
    EXPECT_EQ(input->model()->rowCount(), 31);
    // The headers learn of a new size through the model's signals. Counts equal to the model's
    // show that the view was told the final size.
    EXPECT_EQ(input->horizontalHeader()->count(), input->model()->columnCount());
    EXPECT_EQ(input->verticalHeader()->count(), input->model()->rowCount());
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), QStringLiteral("Cpk OK"));
}

TEST_F(CpkWindow, CpkFromATextFile)
{
    auto w = open();
    auto* check4 = child<QCheckBox>(*w, "Check4");
    EXPECT_TRUE(check4->isEnabled());
    check4->click();
    EXPECT_FALSE(child(*w, "fraFromFile")->isHidden());
    EXPECT_FALSE(child(*w, "Picture1")->isHidden());

    // "Check all test program" is checked: a lone member of a series is read.
    const QString file = system.home() + QStringLiteral("/cpk1.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A header line, three samples and then the limits in rows named Max and Min.
    out.write("SN,Vo_1_1_1\r\n1,5.0\r\n2,5.2\r\n3,5.1\r\nMax,5.5\r\nMin,4.5\r\n");
    out.close();
    dialogs.files.push_back(file);
    child<QToolButton>(*w, "Command1")->click();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs.fileRequests[0].filter.startsWith(QLatin1String("Text File")));
    EXPECT_EQ(child<QLineEdit>(*w, "Text3")->text(), file);
    dialogs.files.push_back(std::nullopt);  // Cancel keeps the name
    child<QToolButton>(*w, "Command1")->click();
    EXPECT_EQ(child<QLineEdit>(*w, "Text3")->text(), file);

    // The dates stay at today, for which the fixture has no logs, so the samples can come from the
    // text file alone.
    child<QComboBox>(*w, "Combo1")->setCurrentText(QStringLiteral("PS-1"));
    child<QPushButton>(*w, "Command2")->click();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    // The caption column and the single item of the file.
    EXPECT_EQ(w->workspace().dataShow().cols(), 2);
    // The text file contains no 230, so this row is filled from elsewhere; a run over the logs
    // gives the same value for the first item.
    EXPECT_EQ(w->workspace().dataShow().textAt(1, 1), QStringLiteral("230"));

    check4->click();
    EXPECT_TRUE(child(*w, "fraFromFile")->isHidden());
    EXPECT_TRUE(child(*w, "Picture1")->isHidden());
}

TEST_F(CpkWindow, SaveAndCopyTheResults)
{
    auto w = open();
    auto* save = child<QPushButton>(*w, "cmdSave");
    EXPECT_FALSE(save->isEnabled());  // nothing to save yet, and it says so
    EXPECT_FALSE(save->toolTip().isEmpty());
    choose(*w);
    child<QPushButton>(*w, "Command2")->click();
    ASSERT_TRUE(save->isEnabled());
    dialogs.files.push_back(std::nullopt);  // Cancel: nothing written, nothing said
    save->click();
    EXPECT_TRUE(dialogs.shown.empty());
    const QString file = system.home() + QStringLiteral("/result.txt");
    dialogs.files.push_back(file);
    save->click();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    QFile dump(file);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    // The dump begins with a comma because the top left cell is empty and the cells of a row are
    // separated by commas.
    EXPECT_TRUE(dump.readAll().startsWith(",Vo_1_1_1,Vo_1_1_2,"));

    // Ctrl+C copies the selected block; SetCopy the block between the
    // grid's mouse-down and mouse-up.
    auto* view = child<GridTableView>(*w, "DataShow");
    view->setFocus();
    view->selectionModel()->select(QItemSelection(view->model()->index(0, 1), view->model()->index(1, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(view, &copy);
    // A tab follows each cell, the last of a row included, and a line break ends each row, so two
    // columns give two tabs per line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Vo_1_1_1\tVo_1_1_2\t\r\n230\t230\t\r\n"));
    // Emptied so that the next comparison cannot be met by what Ctrl+C left behind.
    QGuiApplication::clipboard()->clear();
    const auto mouse = [&](QEvent::Type type, QPoint at) {
        // Qt reports the buttons as they are after the event: the left one is down on a press and
        // no longer on a release.
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    // A few pixels in: within the first 600 x 450 twips of the fixed cell
    // sizes, which is cell (1, 1).
    mouse(QEvent::MouseButtonPress, QPoint(2, 2));
    mouse(QEvent::MouseButtonRelease, QPoint(3, 3));
    // Both points fall in the 40 by 30 pixels that 600 by 450 twips make at 96 dots per inch, so
    // the block is a single cell and the text has one tab.
    w->SetCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("230\t\r\n"));
}

// The floating editor as a user works it: double-click, type, Enter.
class CpkWindowEditing : public CpkWindow {
protected:
    // `close`: Enter keeps the edit, Esc gives it back.
    void edit(frmAutoCpkKorvix& w, int row, int col, const QString& typed, Qt::Key close = Qt::Key_Return)
    {
        auto* view = child<GridTableView>(w, "DataShow");
        const QModelIndex index = view->model()->index(row, col);
        // The position for the mouse is taken from the cell's rectangle in the viewport; for a row
        // scrolled out of view it would lie outside, and sample rows can be below the fold.
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        const auto mouse = [&](QEvent::Type type) {
            QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &event);
        };
        // A real double-click arrives as press, release, double-click, release, and the view sees
        // this same sequence.
        mouse(QEvent::MouseButtonPress);
        mouse(QEvent::MouseButtonRelease);
        mouse(QEvent::MouseButtonDblClick);
        mouse(QEvent::MouseButtonRelease);
        // The view deletes a closed editor when the events are next processed.
        QPointer<QLineEdit> editor = view->findChild<QLineEdit*>(QStringLiteral("txtInput"));
        // A fatal failure leaves edit() but not its caller, which is why the tests wrap the call
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), w.workspace().dataShow().textAt(row, col));  // opened with the cell's text
        // With the old text selected, the first character typed replaces it instead of being added
        // to it.
        editor->selectAll();
        for (const QChar ch : typed) {
            // The line edit inserts the event's text, so the key code can stay 0.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &key);
        }
        // Written through before the editor closes.
        EXPECT_EQ(w.workspace().dataShow().textAt(row, col), typed);
        QKeyEvent enter(QEvent::KeyPress, close, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents();
        // After the events are processed the editor may be deleted, which makes the QPointer null,
        // or just hidden; both count as closed.
        EXPECT_TRUE(!editor || !editor->isVisible());
    }
};

TEST_F(CpkWindowEditing, SampleEditRecomputesTheColumn)
{
    auto w = open();
    choose(*w);
    child<QPushButton>(*w, "Command2")->click();
    // A reference to the live grid: it shows later changes, while the strings taken from it below
    // are copies and keep the old values.
    const GridModel& grid = w->workspace().dataShow();
    // Row offsets after a run: g + 3 = 5 is the Cpk, g + 7 = 9 the maximum, and L + 1 = 15 the
    // first sample.
    const int g = 2, L = 14;
    const QString cpkBefore = grid.textAt(g + 3, 1);
    const QString otherColumn = grid.textAt(g + 3, 2);
    ASSERT_NO_FATAL_FAILURE(edit(*w, L + 1, 1, QStringLiteral("9")));
    EXPECT_EQ(grid.textAt(L + 1, 1), QStringLiteral("9"));
    EXPECT_EQ(grid.textAt(g + 7, 1), QStringLiteral("9"));  // Max
    EXPECT_NE(grid.textAt(g + 3, 1), cpkBefore);
    EXPECT_EQ(grid.textAt(g + 3, 2), otherColumn);  // that column only
    EXPECT_EQ(w->workspace().state().editRow, L + 1);
    EXPECT_EQ(w->workspace().state().editColumn, 1);
    EXPECT_EQ(grid.cell(g + 3, 1).backColor, CpkWorkspace::kFailedBack);
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), QStringLiteral("Cpk Failed"));
}

// Esc gives back the cell and its statistics; a kept change of a sample is
// marked as changed by hand. Item 2 fails throughout, so the label says so
// and Adjust stays available, whatever item 1's re-evaluation gives.
TEST_F(CpkWindowEditing, EscGivesTheEditBackAndAKeptEditIsMarked)
{
    auto w = open();
    choose(*w);
    child<QPushButton>(*w, "Command2")->click();
    // A copy of the grid to compare with; `grid` below refers to the live one.
    const GridModel before = w->workspace().dataShow();
    const GridModel& grid = w->workspace().dataShow();
    const int g = 2, L = 14;
    // These two lines secure the starting point: item 2 fails and item 1 passes. Otherwise the
    // checks on item 1's colour would prove nothing.
    ASSERT_EQ(before.cell(g + 3, 2).backColor, CpkWorkspace::kFailedBack);
    ASSERT_NE(before.cell(g + 3, 1).backColor, CpkWorkspace::kFailedBack);
    ASSERT_NO_FATAL_FAILURE(edit(*w, L + 1, 1, QStringLiteral("9"), Qt::Key_Escape));
    // The texts as before; no sample marked (the re-evaluation paints a
    // passing Cpk cell white, as it always does).
    for (int r = 0; r < before.rows(); ++r) {
        EXPECT_EQ(grid.textAt(r, 1), before.textAt(r, 1)) << r;
        if (r > L)
            EXPECT_EQ(grid.cell(r, 1).backColor, before.cell(r, 1).backColor) << r;
    }
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), QStringLiteral("Cpk Failed"));
    EXPECT_TRUE(child<QPushButton>(*w, "cmdAdjust")->isEnabled());

    // Kept: item 1 still passes with its first sample a little higher.
    const QString higher = NumberText::plain(before.numberAt(L + 1, 1) + 0.001);
    ASSERT_NO_FATAL_FAILURE(edit(*w, L + 1, 1, higher));
    EXPECT_EQ(grid.textAt(L + 1, 1), higher);
    EXPECT_EQ(grid.cell(L + 1, 1).backColor, CpkWorkspace::kEditedBack);
    EXPECT_NE(grid.cell(g + 3, 1).backColor, CpkWorkspace::kFailedBack);
    EXPECT_EQ(child<QLabel>(*w, "Label3")->text(), QStringLiteral("Cpk Failed"));
    EXPECT_TRUE(child<QPushButton>(*w, "cmdAdjust")->isEnabled());
}

TEST_F(CpkWindowEditing, NameRowEditChangesOnlyTheText)
{
    auto w = open();
    choose(*w);
    child<QPushButton>(*w, "Command2")->click();
    GridModel before = w->workspace().dataShow();
    ASSERT_NO_FATAL_FAILURE(edit(*w, 0, 1, QStringLiteral("renamed")));
    // The same change is made to the copy, so the whole grid must now match it; a statistic
    // recomputed by the edit would show up as a difference.
    before.setTextAt(0, 1, QStringLiteral("renamed"));
    const GridModel& after = w->workspace().dataShow();
    for (int r = 0; r < after.rows(); ++r)
        for (int c = 0; c < after.cols(); ++c)
            ASSERT_EQ(after.textAt(r, c), before.textAt(r, c)) << r << "," << c;
    // The captions are not the user's to edit.
    auto* view = child<GridTableView>(*w, "DataShow");
    EXPECT_FALSE(view->model()->flags(view->model()->index(5, 0)) & Qt::ItemIsEditable);
}

TEST_F(CpkWindow, AdjustTheFailingItem)
{
    auto w = open();
    auto* adjust = child<QPushButton>(*w, "cmdAdjust");
    // There is no failed item before a run, so there is nothing to adjust.
    EXPECT_FALSE(adjust->isEnabled());
    choose(*w);
    child<QPushButton>(*w, "Command2")->click();
    ASSERT_EQ(child<QLabel>(*w, "Label3")->text(), QStringLiteral("Cpk Failed"));
    ASSERT_TRUE(adjust->isEnabled());
    // "Adjust all items" unchecked: the column of the current cell only.
    child<QCheckBox>(*w, "Check1")->setChecked(false);
    auto* view = child<GridTableView>(*w, "DataShow");
    // The column decides what is adjusted, and column 2 is the failing item; the row plays no part
    // in the checks.
    view->setCurrentIndex(view->model()->index(20, 2));
    // A close while the adjustment changes the grid is refused.
    bool triedToClose = false;
    // Connected to both signals because the first change may arrive as either; the flag limits it
    // to one attempt.
    const auto tryToClose = [&] {
        if (!triedToClose) {
            triedToClose = true;
            w->close();
            EXPECT_TRUE(w->isVisible());
        }
    };
    const auto changed = QObject::connect(view->model(), &QAbstractItemModel::dataChanged, tryToClose);
    const auto reset = QObject::connect(view->model(), &QAbstractItemModel::modelReset, tryToClose);
    // click() does not give a button the focus as a user's click may, so it is set here to have a
    // focus that must move.
    adjust->setFocus();
    adjust->click();
    // The lambda refers to a local declared after the window and therefore gone before the window
    // is destroyed; the connections must not outlive these checks.
    QObject::disconnect(changed);
    QObject::disconnect(reset);
    EXPECT_TRUE(triedToClose);
    // The Adjust button that had the focus is disabled now; the focus goes
    // to the grid, not on to the sample-size box where stray keys would
    // replace it.
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    const GridModel& grid = w->workspace().dataShow();
    int yellow1 = 0, yellow2 = 0;
    // Counts the marked samples from row 15 on, column by column. None in column 1 shows that the
    // adjustment kept to the current column.
    for (int r = 15; r < grid.rows(); ++r) {
        yellow1 += grid.cell(r, 1).backColor == CpkWorkspace::kAdjustedBack ? 1 : 0;
        yellow2 += grid.cell(r, 2).backColor == CpkWorkspace::kAdjustedBack ? 1 : 0;
    }
    EXPECT_EQ(yellow1, 0);
    EXPECT_GT(yellow2, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(child<QPushButton>(*w, "Command2")->isEnabled());
    // Shown as yellow through the model too.
    for (int r = 15; r < grid.rows(); ++r)
        if (grid.cell(r, 2).backColor == CpkWorkspace::kAdjustedBack) {
            EXPECT_EQ(view->model()->index(r, 2).data(Qt::BackgroundRole).value<QBrush>().color(),
                      QColor(255, 255, 0));
            break;
        }
}

TEST_F(CpkWindow, CachePanel)
{
    auto w = open();
    auto* panel = child(*w, "fraCache");
    EXPECT_TRUE(panel->isHidden());
    // Called directly, the handler switches the panel over: the first call shows it.
    w->Image1_DblClick();
    EXPECT_FALSE(panel->isHidden());

    // Answers the question for the server that cmdGetTP asks; the list then offers both programs
    // of the test system, cached or not.
    dialogs.inputs.push_back(QStringLiteral("localhost"));
    child<QPushButton>(*w, "cmdGetTP")->click();
    auto* list1 = child<QListWidget>(*w, "List1");
    auto* list2 = child<QListWidget>(*w, "List2");
    ASSERT_EQ(list1->count(), 2);
    list1->setCurrentRow(1);
    w->List1_DblClick();
    w->List1_DblClick();
    EXPECT_EQ(list2->count(), 1);  // no duplicates
    // Brings List2 to both programs without doubling the one already there.
    w->SelectAll_Click();
    EXPECT_EQ(list2->count(), 2);

    auto* combo1 = child<QComboBox>(*w, "Combo1");
    ASSERT_EQ(combo1->count(), 1);
    child<QPushButton>(*w, "cmdUpdateTP")->click();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(combo1->count(), 3);  // both appended, PS-1 a second time
    // A busy cursor left behind would stay on for the whole application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The double-click takes the current row out of List2. PS-1 stood in row 0, so PS-2 remains.
    list2->setCurrentRow(0);
    w->List2_DblClick();
    ASSERT_EQ(list2->count(), 1);
    EXPECT_EQ(list2->item(0)->text(), QStringLiteral("PS-2"));
    child<QPushButton>(*w, "cmdDelTP")->click();
    // Reads the cache anew into Combo1. PS-2 was just deleted from the cache and the doubled PS-1
    // is listed once again, so the count goes from 3 to 1.
    w->workspace().ListCachedPrograms();
    EXPECT_EQ(combo1->count(), 1);
    w->RemoveAll_Click();
    EXPECT_EQ(list2->count(), 0);
}

// Real input events, as the user makes them: each reaches its handler once.
TEST_F(CpkWindow, MouseAndFocusEventsActOnce)
{
    auto w = open();
    auto* image = child<QLabel>(*w, "Image1");
    auto* panel = child(*w, "fraCache");
    const QPointF at(2, 2);
    const QPointF global = image->mapToGlobal(at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The handler switches the panel over, so an event that reached it twice would leave the panel
    // hidden here.
    QApplication::sendEvent(image, &dbl);
    EXPECT_FALSE(panel->isHidden());
    QApplication::sendEvent(image, &dbl);
    EXPECT_TRUE(panel->isHidden());

    auto* picture = child<QLabel>(*w, "Picture1");
    QMouseEvent release(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Picture1 is hidden while Check4 is off, but sendEvent() delivers to a hidden widget as well.
    // A single message shows that the handler ran once.
    QApplication::sendEvent(picture, &release);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("A"));
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);

    // A click on the window's background hides the calendar.
    auto* calendar = child<QCalendarWidget>(*w, "Calendar");
    w->CmdDate_Click(0);
    ASSERT_TRUE(calendar->isVisible());
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Sent to the window itself, not to a child, which is how a click on the bare background
    // arrives.
    QApplication::sendEvent(w.get(), &press);
    EXPECT_FALSE(calendar->isVisible());

    auto* text4 = child<QLineEdit>(*w, "Text4");
    // The smallest sample size accepted is 2: 0 and 1 are raised to it when the box loses the
    // focus, while 3 stays.
    for (const auto& [typed, kept] : {std::pair{"0", "2"}, std::pair{"1", "2"}, std::pair{"3", "3"}}) {
        text4->setText(QString::fromLatin1(typed));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(text4, &out);
        EXPECT_EQ(text4->text(), QString::fromLatin1(kept));
    }
}

TEST_F(CpkWindow, SettingsAreKeptWhenTheWindowCloses)
{
    {
        // The inner scope destroys the first window, so the second one can get the values from the
        // stored settings alone.
        auto w = open();
        child<QLineEdit>(*w, "Text5")->setText(QStringLiteral("1.67"));
        child<QLineEdit>(*w, "Text4")->setText(QStringLiteral("1"));
        // The correction from 1 to 2 has to come before the close, so that the corrected number is
        // the one kept.
        w->Text4_LostFocus();
        EXPECT_EQ(child<QLineEdit>(*w, "Text4")->text(), QStringLiteral("2"));
        w->close();
    }
    auto w = open();
    EXPECT_EQ(child<QLineEdit>(*w, "Text5")->text(), QStringLiteral("1.67"));
    EXPECT_EQ(child<QLineEdit>(*w, "Text4")->text(), QStringLiteral("2"));
}

// A box that holds no number keeps the stored setting.
TEST_F(CpkWindow, SettingsThatAreNoNumbersAreNotKept)
{
    {
        auto w = open();
        // 25 and 1.5 differ from the 30 and 1.33 of a fresh window, so falling back to the
        // defaults would not pass for keeping the stored values.
        child<QLineEdit>(*w, "Text4")->setText(QStringLiteral("25"));
        child<QLineEdit>(*w, "Text5")->setText(QStringLiteral("1.5"));
        w->close();
    }
    {
        auto w = open();
        // Text4_LostFocus is not called here: the close itself has to cope with the text as typed.
        child<QLineEdit>(*w, "Text4")->setText(QStringLiteral("ta"));
        child<QLineEdit>(*w, "Text5")->setText(QStringLiteral("x1"));
        w->close();
    }
    auto w = open();
    EXPECT_EQ(child<QLineEdit>(*w, "Text4")->text(), QStringLiteral("25"));
    EXPECT_EQ(child<QLineEdit>(*w, "Text5")->text(), QStringLiteral("1.5"));
}

TEST_F(CpkWindow, CalendarFillsItsTargetBox)
{
    const QDate before = QDate::currentDate();
    auto w = open();
    auto* calendar = child<QCalendarWidget>(*w, "Calendar");
    // The index picks the box to fill: 1 stands for Text2, 0 for Text1.
    w->CmdDate_Click(1);
    EXPECT_TRUE(calendar->isVisible());
    // Setting the date from code is not a click, so the handler is called by hand on the next
    // line.
    calendar->setSelectedDate(kDay);
    w->Calendar_Click();
    EXPECT_EQ(child<QLineEdit>(*w, "Text2")->text(), DateText::format(kDay));
    EXPECT_TRUE(isToday(child<QLineEdit>(*w, "Text1")->text(), before));
}

}  // namespace
}  // namespace korvix

namespace korvix {
namespace {

TEST(GridTableView, WidthsAndMergedCells)
{
    // Grid, model and view are declared in the order in which they depend on each other, so they
    // are destroyed in reverse and none outlives what it points to.
    GridModel grid(3, 4, 2, 1);
    GridTableModel model(grid);
    GridTableView view;
    view.setGridModel(&model);
    // The grid is changed after the view was attached, and the view must follow without being told
    // to refresh.
    grid.setColWidth(0, 1440);
    EXPECT_EQ(view.columnWidth(0), 96);  // one inch at 96 dots per inch
    grid.setMergeCells(true);
    // Equal neighbours are joined once merging is on for the grid and for the row; both switches
    // are set here.
    grid.setMergeRow(0, true);
    grid.setTextAt(0, 1, QStringLiteral("Load 1"));
    grid.setTextAt(0, 2, QStringLiteral("Load 1"));
    EXPECT_EQ(view.columnSpan(0, 1), 2);
    // As soon as the texts differ the span must go back to 1, so it has to be worked out again
    // when a text changes.
    grid.setTextAt(0, 2, QStringLiteral("Load 2"));
    EXPECT_EQ(view.columnSpan(0, 1), 1);
    // The grid's own fixed cells serve as headings, so Qt's header would show a second set.
    EXPECT_TRUE(view.horizontalHeader()->isHidden());
}

}  // namespace
}  // namespace korvix
