/*
 * Drives the load exchange window through its own widgets and checks what comes of it on disk, in
 * the status line and in messages. The fixture builds a test system with two programs, makes it
 * the current home and holds the scripted dialogs, which take the messages and supply queued file
 * choices. Most tests then open a window, pick a program by combo box or file box, enter two load
 * numbers and click Adjust. Afterwards they read the parameter table again or compare the folder's
 * bytes with a snapshot. The home has to be set before a window is built, since the window fills
 * its program list on opening.
 */
#include "ProgramFiles.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "app/PathLineEdit.h"
#include "app/Twips.h"
#include "loadrenum/frmAdjustload.h"
#include "tsdb/ProgramFolderLock.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace korvix::loadrenum {
namespace {

// Records, with every message, whether the window's buttons were enabled.
class ButtonWatchingDialogs : public test::ScriptedDialogs {
public:
    // Not owned. While it is null, messages leave no entry in enabledAtMessage, so a test that
    // reads that list must set this before clicking.
    frmAdjustload* window = nullptr;
    std::vector<bool> enabledAtMessage;
    MessageAnswer message(const QString& text, MessageIcon icon, MessageButtons buttons) override
    {
        // Joined with "or", so one button left enabled is enough to record true; a false entry
        // proves that both were disabled.
        if (window)
            enabledAtMessage.push_back(window->cmdAdjust->isEnabled() || window->cmdGetTestProgram->isEnabled());
        return ScriptedDialogs::message(text, icon, buttons);
    }
};

class frmAdjustloadTest : public testing::Test {
protected:
    // The numbers are steps, loads and places: P4 has 2 steps, 4 loads and 2 places, which leaves
    // loads between and beside the exchanged ones to check.
    void SetUp() override
    {
        tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("FIRST"), 1, 2, 1),
                                        test::loadProgram(QStringLiteral("P4"), 2, 4, 2)},
                                       {}});
        test::setTestSystemHome(m_home);
    }
    QString folder(const QString& name) const { return tsdb::ProgramFolder(m_home, name); }
    // Reads the table from disk at each call, so it sees what a run left there. A row is step,
    // page, place, extra, name, load and value, all as text: {"2", "1", "2", "0", "I2L3", "1",
    // "L3S2P2"} is load 1 at place 2 of step 2, holding the name and value load 3 had.
    bool hasRow(const QString& program, const std::vector<std::string>& row) const
    {
        const auto rows = test::tableRows(folder(program), QStringLiteral("4100_Func_DataValue.DB"));
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }

    // Has to be declared before m_home, whose initializer makes a folder in it; members are
    // initialized in the order they are declared.
    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
    ButtonWatchingDialogs m_dialogs;
};

TEST_F(frmAdjustloadTest, OpensWithTheCatalogueAndItsControls)
{
    frmAdjustload window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Test Plan"));
    EXPECT_EQ(window.Combo1->count(), 2);
    EXPECT_EQ(window.Combo1->currentText(), QStringLiteral("FIRST"));
    EXPECT_EQ(window.txtOldLoad->maxLength(), 2);
    EXPECT_EQ(window.txtNewLoad->maxLength(), 2);
    EXPECT_EQ(window.cmdAdjust->text(), QStringLiteral("Adjust"));
    EXPECT_EQ(window.cmdGetTestProgram->text(), QStringLiteral("Get Test Program"));
    EXPECT_EQ(window.findChild<QGroupBox*>(QStringLiteral("fraProgram"))->title(), QStringLiteral("Program"));
    for (const char* label : {"Test Program", "Old Load NO#", "New Load NO#"}) {
        const auto labels = window.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == QLatin1String(label); }))
            << label;
    }
    // Ties the public member to the widget's object name, by which other checks here look widgets
    // up.
    EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("Combo1")), window.Combo1);
    // A fixed dialog: its size is the twips layout, minimum and maximum alike.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // The hint combines the minimize and the maximize bit, so the check fails if either one is
    // set.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
    // The buttons sit side by side to the right of the combo box.
    EXPECT_GT(window.cmdAdjust->x(), window.Combo1->geometry().right());
    // QRect::right() is the last column inside the rectangle (x + width - 1), so a greater x means
    // that the two buttons share no column.
    EXPECT_GT(window.cmdGetTestProgram->x(), window.cmdAdjust->geometry().right());
    EXPECT_LT(window.Combo1->y(), window.txtFile->y());
    EXPECT_LT(window.txtFile->y(), window.txtOldLoad->y());
    EXPECT_LT(window.txtOldLoad->y(), window.txtNewLoad->y());
    // The labels in a column at the left, each beside its box.
    const QList<QWidget*> boxes = {window.Combo1, window.txtFile, window.txtOldLoad, window.txtNewLoad};
    QList<QLabel*> labels;
    for (const char* name : {"lblTestProgram", "lblFile", "lblOldLoad", "lblNewLoad"})
        labels << window.findChild<QLabel*>(QString::fromLatin1(name));
    // findChild returns null for a name it does not find; stopping here keeps the loop from
    // dereferencing it.
    ASSERT_FALSE(labels.contains(nullptr));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(labels[i]->x(), labels[0]->x());
        EXPECT_LT(labels[i]->geometry().right(), boxes[i]->x());
        EXPECT_EQ(labels[i]->y(), boxes[i]->y());
    }
    // The picture button sits at the file box's right end.
    EXPECT_EQ(window.cmdPickFile->parentWidget(), window.txtFile);
    // The button is a child of the box, so its geometry counts from the box's left edge: in a box
    // 200 wide the last column is 199.
    EXPECT_EQ(window.cmdPickFile->geometry().right(), window.txtFile->width() - 1);
}

TEST_F(frmAdjustloadTest, AdjustExchangesTheLoadsWithoutAMessage)
{
    frmAdjustload window;
    m_dialogs.window = &window;
    window.Combo1->setCurrentText(QStringLiteral("P4"));
    window.txtOldLoad->setText(QStringLiteral("1"));
    window.txtNewLoad->setText(QStringLiteral("3"));
    window.cmdAdjust->click();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_TRUE(hasRow(QStringLiteral("P4"), {"2", "1", "2", "0", "I2L3", "1", "L3S2P2"}));
    // Load 2 lies between the two numbers and must keep its name and value: the loads are
    // exchanged, not shifted along.
    EXPECT_TRUE(hasRow(QStringLiteral("P4"), {"2", "1", "2", "0", "I2L2", "2", "L2S2P2"}));
    EXPECT_TRUE(window.cmdAdjust->isEnabled());
    EXPECT_TRUE(window.cmdGetTestProgram->isEnabled());
}

// The failure is injected at the Committed stage, when the new table is already in place, so the
// run has to report a leftover and not a failed change.
TEST_F(frmAdjustloadTest, AJournalThatStaysIsAWarningAndTheChangeStands)
{
    frmAdjustload window;
    window.Combo1->setCurrentText(QStringLiteral("P4"));
    window.txtOldLoad->setText(QStringLiteral("1"));
    window.txtNewLoad->setText(QStringLiteral("3"));
    {
        // Lives for the click alone; the block ends the failure before the checks below read the
        // table.
        test::ScopedRewriteFailure journalStays(tsdb::AtomicRewrite::Stage::Committed);
        window.cmdAdjust->click();
    }
    ASSERT_EQ(m_dialogs.shown.size(), 1u) << m_dialogs.texts().join('|').toStdString();
    EXPECT_EQ(m_dialogs.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(m_dialogs.shown[0].text.startsWith(QStringLiteral("The change was made and stands")));
    // The message claims that the change stands, and the table has to bear it out.
    EXPECT_TRUE(hasRow(QStringLiteral("P4"), {"2", "1", "2", "0", "I2L3", "1", "L3S2P2"}));
}

TEST_F(frmAdjustloadTest, AProgramAnotherRunHoldsIsRefusedWithTheHolderNamed)
{
    // Writes by hand the lock another run would hold. The file name is appended without a
    // separator, so folder() has to return a path that ends in one.
    QFile lock(folder(QStringLiteral("P4")) + QLatin1String(tsdb::ProgramFolderLock::kFileName));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QStringLiteral("host=station-7\npid=4242\nuser=engineer\nsince=%1\n")
                   .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                   .toUtf8());
    // Closing flushes the buffered lines, so both the snapshot and the run see the whole lock.
    lock.close();
    // Taken after the lock is written and so includes it: equal bytes later show that the refused
    // run left the tables alone and the other run's lock in place.
    const auto before = test::folderBytes(folder(QStringLiteral("P4")));
    frmAdjustload window;
    window.Combo1->setCurrentText(QStringLiteral("P4"));
    window.txtOldLoad->setText(QStringLiteral("1"));
    window.txtNewLoad->setText(QStringLiteral("3"));
    window.cmdAdjust->click();
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    // User, process and host come from the lock's lines, so this also shows that the lock was read
    // and not merely found.
    EXPECT_TRUE(m_dialogs.shown[0].text.contains(QStringLiteral("is being changed by engineer (process 4242 on station-7")))
        << m_dialogs.shown[0].text.toStdString();
    EXPECT_EQ(test::folderBytes(folder(QStringLiteral("P4"))), before);
    EXPECT_TRUE(window.cmdAdjust->isEnabled());
}

TEST_F(frmAdjustloadTest, ButtonsAreDisabledWhileARunReportsAndEnabledAfter)
{
    frmAdjustload window;
    m_dialogs.window = &window;
    window.Combo1->setCurrentText(QStringLiteral("P4"));
    window.txtOldLoad->setText(QStringLiteral("1"));
    window.txtNewLoad->setText(QStringLiteral("7"));  // beyond the program's loads: refused in the run
    window.cmdAdjust->click();
    // Exactly one entry is required before it is indexed; an empty list would mean that the run
    // ended without reporting.
    ASSERT_EQ(m_dialogs.enabledAtMessage.size(), 1u) << m_dialogs.texts().join('|').toStdString();
    EXPECT_FALSE(m_dialogs.enabledAtMessage[0]);
    EXPECT_TRUE(window.cmdAdjust->isEnabled());
    EXPECT_TRUE(window.cmdGetTestProgram->isEnabled());
}

TEST_F(frmAdjustloadTest, GetTestProgramWorksAfterARun)
{
    frmAdjustload window;
    window.Combo1->setCurrentText(QStringLiteral("P4"));
    window.txtOldLoad->setText(QStringLiteral("1"));
    window.txtNewLoad->setText(QStringLiteral("2"));
    window.cmdAdjust->click();
    // Emptied so that the count of 2 below can come from nothing but a fresh read of the
    // catalogue.
    window.Combo1->clear();
    window.cmdGetTestProgram->click();
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join('|').toStdString();
    EXPECT_EQ(window.Combo1->count(), 2);
}

TEST_F(frmAdjustloadTest, PickedFileChoosesTheProgram)
{
    frmAdjustload window;
    // The answer is queued before the click, because the dialog is asked for it while the click is
    // being handled.
    m_dialogs.files.push_back(folder(QStringLiteral("P4")) + QStringLiteral("Test_Step.DB"));
    window.cmdPickFile->click();
    EXPECT_EQ(window.txtFile->text(), folder(QStringLiteral("P4")) + QStringLiteral("Test_Step.DB"));
    // FIRST is the program the window selects on opening, so a run that ignored the picked file
    // would show as a difference here.
    const auto firstBefore = test::folderBytes(folder(QStringLiteral("FIRST")));
    window.txtOldLoad->setText(QStringLiteral("2"));
    window.txtNewLoad->setText(QStringLiteral("4"));
    window.cmdAdjust->click();  // the combo box still shows FIRST
    EXPECT_EQ(test::folderBytes(folder(QStringLiteral("FIRST"))), firstBefore);
    // Load 2 at place 1 of step 1 now holds what load 4 had, so the picked program is the one that
    // was rewritten.
    EXPECT_TRUE(hasRow(QStringLiteral("P4"), {"1", "1", "1", "0", "I1L4", "2", "L4S1P1"}));
}

// The box runs to the frame's right edge and, when the path is longer than
// it, shows the path elided in the middle with the program and file whole.
TEST_F(frmAdjustloadTest, FileBoxShowsTheProgramItRewrites)
{
    frmAdjustload window;
    const auto* frame = window.findChild<QGroupBox*>(QStringLiteral("fraProgram"));
    EXPECT_GE(window.txtFile->geometry().right(), window.cmdGetTestProgram->geometry().right());
    EXPECT_LT(window.txtFile->geometry().right(), frame->width());
    // Checked before the test sets a path: the box has a tooltip even then, and the path takes its
    // place below.
    EXPECT_FALSE(window.txtFile->toolTip().isEmpty());

    // The folders appended to this one are not created; eliding works on the text, so the path
    // need not lead to a file.
    const QString deep = m_root.makeFolder(QStringLiteral("a-rather-long-folder-name/below-another-long-one/and-one-more"));
    const QString file = deep + QStringLiteral("/Database/Tpsdb/ATX650-COPY/Test_Step.DB");
    window.txtFile->setText(file);
    EXPECT_EQ(window.txtFile->toolTip(), file);
    const QString shown = window.txtFile->shownText();
    EXPECT_NE(shown, file);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/ATX650-COPY/Test_Step.DB"))) << shown.toStdString();
    // The first three characters must survive, which shows that the cut is in the middle and not
    // at the start.
    EXPECT_TRUE(shown.startsWith(file.left(3))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(window.txtFile->fontMetrics().horizontalAdvance(shown), window.txtFile->width());
    // grab() paints the window into a pixmap without showing it, so the box's drawing code runs as
    // well.
    EXPECT_FALSE(window.grab().isNull());  // draws the elided form

    // A path that fits has to come back unchanged, without an ellipsis.
    const QString near = QStringLiteral("/P4/Test_Step.DB");
    window.txtFile->setText(near);
    EXPECT_EQ(window.txtFile->shownText(), near);
}

// All widths are measured with the same metrics that are passed in, so the expectations hold for
// whatever font the machine provides.
TEST(ElidedPath, KeepsTheLastTwoPartsWholeWhileTheyFit)
{
    const QFontMetrics metrics(QApplication::font());
    const QString path = QStringLiteral("/srv/korvix/Ventrelo/Database/Tpsdb/PROGRAM/Test_Step.DB");
    // A width exactly equal to the path's own still counts as fitting.
    EXPECT_EQ(ElidedPath(path, metrics, metrics.horizontalAdvance(path)), path);
    const int tailWidth = metrics.horizontalAdvance(QStringLiteral("/PROGRAM/Test_Step.DB"));
    // Room for the tail and a few characters more: the folders between have to go, while the
    // program and file stay whole.
    const QString fitted = ElidedPath(path, metrics, tailWidth + metrics.horizontalAdvance(QStringLiteral("/srv…")));
    EXPECT_TRUE(fitted.endsWith(QStringLiteral("/PROGRAM/Test_Step.DB"))) << fitted.toStdString();
    EXPECT_TRUE(fitted.startsWith(QLatin1Char('/'))) << fitted.toStdString();
    // Too narrow even for the tail: elided in the middle as a whole.
    const QString narrow = ElidedPath(path, metrics, tailWidth / 2);
    // Half the tail's width cannot hold the last two parts, so here the limit wins over keeping
    // them whole.
    EXPECT_LE(metrics.horizontalAdvance(narrow), tailWidth / 2);
    EXPECT_TRUE(narrow.contains(QChar(0x2026))) << narrow.toStdString();
}

TEST_F(frmAdjustloadTest, ComboBoxFollowsTheFileBox)
{
    frmAdjustload window;
    ASSERT_EQ(window.Combo1->currentText(), QStringLiteral("FIRST"));
    m_dialogs.files.push_back(folder(QStringLiteral("P4")) + QStringLiteral("Test_Step.DB"));
    window.cmdPickFile->click();
    EXPECT_EQ(window.Combo1->currentText(), QStringLiteral("P4"));
    // The box takes text that is not in its list, so the right text alone would not prove that the
    // list entry is selected too.
    EXPECT_EQ(window.Combo1->currentIndex(), window.Combo1->findText(QStringLiteral("P4")));
    window.cmdGetTestProgram->click();  // re-reading the catalogue does not lose it
    EXPECT_EQ(window.Combo1->currentText(), QStringLiteral("P4"));

    // A copy the catalogue does not list is named as typed into the box.
    const QString copy = m_root.makeFolder(QStringLiteral("copies/P4-COPY"));
    // A different table from the one picked above: the program is named by the folder, whichever
    // of its files is given.
    window.txtFile->setText(copy + QStringLiteral("/4100_Func_DataValue.DB"));
    // setText() does not emit editingFinished, which Qt sends when the user presses Enter or
    // leaves the box, so the test sends it.
    emit window.txtFile->editingFinished();
    EXPECT_EQ(window.Combo1->currentText(), QStringLiteral("P4-COPY"));
    // The copy's name is shown without being added to the list.
    EXPECT_EQ(window.Combo1->count(), 2);
    EXPECT_EQ(window.TargetProgram(), QStringLiteral("P4-COPY"));

    // Choosing a program from the list then rewrites that program, not the file's.
    window.Combo1->setCurrentIndex(0);
    // setCurrentIndex() does not emit textActivated, which Qt keeps for a choice made by the user.
    // Without this signal the file box would not be cleared.
    emit window.Combo1->textActivated(QStringLiteral("FIRST"));
    EXPECT_TRUE(window.txtFile->text().isEmpty());
    EXPECT_EQ(window.TargetProgram(), QStringLiteral("FIRST"));
}

TEST_F(frmAdjustloadTest, StatusShowsWhatTheLastRunExchanged)
{
    tsdb::ProgramDescription olp = test::loadProgram(QStringLiteral("OLP"), 2, 3, 1);
    // A row of no load (load number 0) whose value names load 3. The exchange turns it into 1, and
    // it is the one Which_Load value the status counts.
    olp.parameters.push_back({2, 2, 1, 0, QStringLiteral("Which_Load"), 0, QStringLiteral("3")});
    // Builds the system again with OLP in it, before the window opens and reads the catalogue.
    tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("FIRST"), 1, 2, 1), olp}, {}});
    frmAdjustload window;
    // isVisible() is false for a child of a window that is not shown, so the check on lblStatus
    // needs this.
    window.show();
    window.Combo1->setCurrentText(QStringLiteral("OLP"));
    window.txtOldLoad->setText(QStringLiteral("1"));
    window.txtNewLoad->setText(QStringLiteral("3"));
    window.cmdAdjust->click();
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(window.lblStatus->isVisible());
    // Step 0 counts along with steps 1 and 2. At one place per step that gives 3 pairs of loads 1
    // and 3, and 3 steps of 3 loads give 9 rows, load 2's among them although they keep their
    // content.
    EXPECT_EQ(window.lblStatus->text(), QStringLiteral("OLP: Exchanged load 1 and load 3: 3 row pair(s) in 3 step(s) "
                                                       "and 1 Which_Load value(s); 9 row(s) rewritten."));

    // A refused run shows that nothing changed, not the run before it.
    window.txtNewLoad->setText(QStringLiteral("7"));
    window.cmdAdjust->click();
    EXPECT_EQ(window.lblStatus->text(), QStringLiteral("OLP: Load 1 and load 7 were not exchanged; nothing was changed."));
}

// A stop without a message still says in the status line why nothing ran,
// and replaces what the run before it reported.
TEST_F(frmAdjustloadTest, StatusSaysWhyARunDidNotStart)
{
    // Stays in the catalogue, so it can be chosen, but has neither steps nor parameters.
    tsdb::ProgramDescription noSteps = test::loadProgram(QStringLiteral("EMPTY"), 1, 2, 1);
    noSteps.steps.clear();
    noSteps.parameters.clear();
    tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("P4"), 2, 4, 2), noSteps}, {}});
    struct Case {
        const char* program;
        const char* oldText;
        const char* newText;
        const char* status;
    };
    // Equal numbers are refused like descending ones, so the new load must be strictly greater.
    // EMPTY gets a valid pair, 1 and 2, so that nothing but its missing steps can stop it.
    const Case cases[] = {
        {"P4", "2", "2", "P4: The new load number must be greater than the old one; nothing was changed."},
        {"P4", "3", "1", "P4: The new load number must be greater than the old one; nothing was changed."},
        {"P4", "a", "3", "P4: The old load number is not a number; nothing was changed."},
        {"P4", "1", "", "P4: The new load number is not a number; nothing was changed."},
        {"EMPTY", "1", "2", "EMPTY: The program has no steps; nothing was changed."},
    };
    frmAdjustload window;
    // One window serves all cases. Exchanging 1 and 3 again undoes the round before, so P4
    // alternates between two states and each round has a real change to report.
    for (const Case& c : cases) {
        window.Combo1->setCurrentText(QStringLiteral("P4"));
        window.txtOldLoad->setText(QStringLiteral("1"));
        window.txtNewLoad->setText(QStringLiteral("3"));
        window.cmdAdjust->click();  // a run that changes P4: its report is replaced by the stop's
        ASSERT_TRUE(window.lblStatus->text().startsWith(QStringLiteral("P4: Exchanged")))
            << window.lblStatus->text().toStdString();
        // Taken after the successful run; an earlier snapshot would show that run's own change as
        // a difference.
        const auto before = test::folderBytes(folder(QString::fromLatin1(c.program)));
        window.Combo1->setCurrentText(QString::fromLatin1(c.program));
        window.txtOldLoad->setText(QString::fromLatin1(c.oldText));
        window.txtNewLoad->setText(QString::fromLatin1(c.newText));
        window.cmdAdjust->click();
        EXPECT_EQ(window.lblStatus->text().toStdString(), c.status) << c.program << " " << c.oldText << " -> " << c.newText;
        EXPECT_EQ(test::folderBytes(folder(QString::fromLatin1(c.program))), before) << c.program;
    }
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join('|').toStdString();
}

TEST_F(frmAdjustloadTest, CancelledFileDialogChangesNothing)
{
    frmAdjustload window;
    window.txtFile->setText(QStringLiteral("/kept"));
    // An empty optional stands for a dialog closed without a choice.
    m_dialogs.files.push_back(std::nullopt);
    window.cmdPickFile->click();
    EXPECT_EQ(window.txtFile->text(), QStringLiteral("/kept"));
    EXPECT_TRUE(m_dialogs.shown.empty());
}

// Tries to close the window, by Esc and by its close box, as soon as a run
// has disabled the buttons.
class ClosingWhileRunning : public frmAdjustload {
public:
    // Counts how often a run reached the disabled state, so the test can tell that closing was
    // really attempted.
    int tries = 0;
    void setRunning(bool running) override
    {
        // The base class goes first, so that the window is already in its running state when the
        // attempts below are made.
        frmAdjustload::setRunning(running);
        // The call with false ends the run; closing is allowed again from then on, and trying it
        // here would hide the window.
        if (!running)
            return;
        ++tries;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent() delivers at once and takes no ownership, so the event can live on the stack
        // and arrives while the run is still going.
        QCoreApplication::sendEvent(this, &esc);
        close();
        EXPECT_TRUE(isVisible());
    }
};

TEST_F(frmAdjustloadTest, EscAndCloseDuringARunAreIgnored)
{
    ClosingWhileRunning window;
    window.show();
    window.Combo1->setCurrentText(QStringLiteral("P4"));
    window.txtOldLoad->setText(QStringLiteral("1"));
    window.txtNewLoad->setText(QStringLiteral("3"));
    window.cmdAdjust->click();
    // Without this count the test would also pass if the run had never tried to close the window.
    EXPECT_EQ(window.tries, 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(hasRow(QStringLiteral("P4"), {"2", "1", "2", "0", "I2L3", "1", "L3S2P2"}));
    // The refusal must end with the run: the same call that was ignored before now closes the
    // window.
    window.close();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace korvix::loadrenum
