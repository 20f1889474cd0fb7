#include "ProgramFiles.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "combine/frmCombineTP.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace korvix::combine {
namespace {

QStringList texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void focusIn(QWidget* widget)
{
    QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(widget, &event);
}

void doubleClick(QListWidget* list, const QString& name)
{
    const auto found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    emit list->itemDoubleClicked(found.first());
}

class frmCombineTPTest : public testing::Test {
protected:
    void SetUp() override
    {
        tsdb::ProgramDescription source = test::loadProgram(QStringLiteral("SRC"), 4, 2, 1);
        // A Null-named third row: an empty slot, not a step.
        source.steps.insert(source.steps.begin() + 2, std::nullopt);
        tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("RECV"), 2, 2, 1), source,
                                        test::loadProgram(QStringLiteral("OTHER"), 5, 2, 1)},
                                       {}});
        test::setTestSystemHome(m_home);
    }
    // Source SRC chosen through the catalogue in focus mode 2.
    void chooseSource(frmCombineTP& window)
    {
        focusIn(window.txtTarget);
        doubleClick(window.lstTestProgram, QStringLiteral("SRC"));
    }

    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
    test::ScriptedDialogs m_dialogs;
};

TEST_F(frmCombineTPTest, OpensWithTheCatalogueInFocusModeOne)
{
    frmCombineTP window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Combine test program"));
    EXPECT_EQ(texts(window.lstTestProgram), (QStringList{"RECV", "SRC", "OTHER"}));
    EXPECT_EQ(window.lstTestProgram->currentRow(), -1);
    EXPECT_EQ(window.focusMode(), frmCombineTP::OriginalFocused);
    EXPECT_EQ(window.lstTestItem->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(window.lstChosen->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(window.cmdRun->text(), QStringLiteral("&Run"));
    EXPECT_EQ(window.cmdGetTP->text(), QStringLiteral("&Get TP"));
    EXPECT_EQ(window.cmdCloseMe->text(), QStringLiteral("&Close Me"));
    // The arrows from top to bottom, between the item list and the chosen list.
    const QList<QPushButton*> arrows = {window.cmdCopyAll, window.cmdCopySelected, window.cmdRemoveCurrent,
                                        window.cmdRemoveAll};
    const QStringList captions = {">>|", ">>", "<<", "|<<"};
    for (int i = 0; i < arrows.size(); ++i) {
        EXPECT_EQ(arrows[i]->text(), captions[i]);
        EXPECT_GT(arrows[i]->x(), window.lstTestItem->geometry().right());
        EXPECT_LT(arrows[i]->geometry().right(), window.lstChosen->x());
        if (i > 0) {
            EXPECT_GT(arrows[i]->y(), arrows[i - 1]->y());
        }
    }
    EXPECT_LT(window.lstTestProgram->y(), window.lstTestItem->y());
    // At the right, from the top: the two name boxes, the three buttons side by side, the chosen list.
    EXPECT_GT(window.txtOriginal->x(), window.lstTestProgram->geometry().right());
    EXPECT_LT(window.txtOriginal->geometry().bottom(), window.txtTarget->y());
    for (QPushButton* b : {window.cmdRun, window.cmdGetTP, window.cmdCloseMe}) {
        EXPECT_GT(b->y(), window.txtTarget->geometry().bottom());
        EXPECT_LT(b->geometry().bottom(), window.lstChosen->y());
        EXPECT_EQ(b->y(), window.cmdRun->y());
    }
    EXPECT_LT(window.cmdRun->geometry().right(), window.cmdGetTP->x());
    EXPECT_LT(window.cmdGetTP->geometry().right(), window.cmdCloseMe->x());
    EXPECT_EQ(window.lstChosen->x(), window.txtOriginal->x());
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
}

TEST_F(frmCombineTPTest, DoubleClickInModeOneFillsOnlyTheOriginalBox)
{
    frmCombineTP window;
    chooseSource(window);
    const QStringList items = texts(window.lstTestItem);
    focusIn(window.txtOriginal);
    EXPECT_EQ(window.focusMode(), frmCombineTP::OriginalFocused);
    doubleClick(window.lstTestProgram, QStringLiteral("OTHER"));
    EXPECT_EQ(window.txtOriginal->text(), QStringLiteral("OTHER"));
    EXPECT_EQ(window.txtTarget->text(), QStringLiteral("SRC"));
    EXPECT_EQ(texts(window.lstTestItem), items);
}

TEST_F(frmCombineTPTest, ItemListOffersEveryNamedRowNumberedAmongThem)
{
    frmCombineTP window;
    chooseSource(window);
    EXPECT_EQ(window.focusMode(), frmCombineTP::TargetFocused);
    EXPECT_EQ(window.txtTarget->text(), QStringLiteral("SRC"));
    EXPECT_EQ(texts(window.lstTestItem), (QStringList{"01 S1", "02 S2", "03 S3", "04 S4"}));
    EXPECT_TRUE(m_dialogs.shown.empty());
}

TEST_F(frmCombineTPTest, ItemListErrorIsShownWithACounterAndEmptiesTheList)
{
    frmCombineTP window;
    chooseSource(window);
    ASSERT_TRUE(QFile::remove(tsdb::ProgramFolder(m_home, QStringLiteral("OTHER")) + QStringLiteral("Test_Step.DB")));
    doubleClick(window.lstTestProgram, QStringLiteral("OTHER"));
    EXPECT_EQ(window.txtTarget->text(), QStringLiteral("OTHER"));
    EXPECT_EQ(window.lstTestItem->count(), 0);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.endsWith(QStringLiteral("; at item 0"))) << m_dialogs.shown[0].text.toStdString();
    EXPECT_EQ(m_dialogs.shown[0].icon, MessageIcon::Error);
}

TEST_F(frmCombineTPTest, CopySelectedTwiceAppendsInItemOrder)
{
    frmCombineTP window;
    focusIn(window.txtTarget);
    doubleClick(window.lstTestProgram, QStringLiteral("OTHER"));
    ASSERT_EQ(window.lstTestItem->count(), 5);
    window.lstTestItem->item(3)->setSelected(true);
    window.lstTestItem->item(1)->setSelected(true);
    window.cmdCopySelected->click();
    window.cmdCopySelected->click();
    EXPECT_EQ(texts(window.lstChosen), (QStringList{"02 S2", "04 S4", "02 S2", "04 S4"}));
}

TEST_F(frmCombineTPTest, CopyAllReplacesTheChosenListAndEndsOnTheLastItem)
{
    frmCombineTP window;
    chooseSource(window);
    window.lstChosen->addItem(QStringLiteral("09 old"));
    window.cmdCopyAll->click();
    EXPECT_EQ(texts(window.lstChosen), (QStringList{"01 S1", "02 S2", "03 S3", "04 S4"}));
    EXPECT_EQ(window.lstTestItem->currentRow(), 3);
    window.cmdRemoveAll->click();
    EXPECT_EQ(window.lstChosen->count(), 0);
}

TEST_F(frmCombineTPTest, RemoveWithoutACurrentEntryDoesNothing)
{
    frmCombineTP window;
    chooseSource(window);
    window.cmdCopyAll->click();
    window.lstChosen->setCurrentRow(-1);
    window.cmdRemoveCurrent->click();
    EXPECT_EQ(window.lstChosen->count(), 4);
    window.lstChosen->setCurrentRow(0);
    window.cmdRemoveCurrent->click();
    EXPECT_EQ(texts(window.lstChosen), (QStringList{"02 S2", "03 S3", "04 S4"}));
}

TEST_F(frmCombineTPTest, CopySelectedWithAnEmptyItemListDoesNothing)
{
    frmCombineTP window;
    window.cmdCopySelected->click();
    EXPECT_EQ(window.lstChosen->count(), 0);
}

TEST_F(frmCombineTPTest, RunAppendsTheChosenStepsAndKeepsTheLists)
{
    frmCombineTP window;
    doubleClick(window.lstTestProgram, QStringLiteral("RECV"));
    chooseSource(window);
    window.lstTestItem->item(1)->setSelected(true);
    window.cmdCopySelected->click();
    window.cmdRun->click();
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join('|').toStdString();
    const auto steps = test::tableRows(tsdb::ProgramFolder(m_home, QStringLiteral("RECV")), QStringLiteral("Test_Step.DB"));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2][4], "S2");
    EXPECT_EQ(steps[2][1], "3");
    EXPECT_EQ(texts(window.lstChosen), (QStringList{"02 S2"}));
    EXPECT_EQ(texts(window.lstTestItem), (QStringList{"01 S1", "02 S2", "03 S3", "04 S4"}));
    const auto values =
        test::tableRows(tsdb::ProgramFolder(m_home, QStringLiteral("RECV")), QStringLiteral("4100_Func_DataValue.DB"));
    const auto copiedRows = std::count_if(values.begin(), values.end(), [](const auto& row) { return row[0] == "3"; });
    ASSERT_GT(copiedRows, 0);
    EXPECT_EQ(window.lblStatus->text().toStdString(),
              QStringLiteral("Appended 1 step(s) of SRC to RECV as step 3, with %1 parameter row(s).")
                  .arg(copiedRows)
                  .toStdString());
    EXPECT_TRUE(window.cmdRun->isEnabled());
    EXPECT_TRUE(window.cmdCloseMe->isEnabled());
    EXPECT_TRUE(window.cmdGetTP->isEnabled());
}

TEST_F(frmCombineTPTest, TypedSourceNameIsTheOneRunReads)
{
    frmCombineTP window;
    doubleClick(window.lstTestProgram, QStringLiteral("RECV"));
    chooseSource(window);
    window.cmdCopyAll->click();
    window.txtTarget->setText(QStringLiteral("OTHER"));  // the item list is not refilled
    EXPECT_EQ(texts(window.lstTestItem), (QStringList{"01 S1", "02 S2", "03 S3", "04 S4"}));
    window.cmdRun->click();
    const auto values =
        test::tableRows(tsdb::ProgramFolder(m_home, QStringLiteral("RECV")), QStringLiteral("4100_Func_DataValue.DB"));
    // OTHER's step 2, now step 4 of RECV.
    EXPECT_NE(std::find(values.begin(), values.end(), std::vector<std::string>{"4", "1", "1", "0", "I1L1", "1", "L1S2P1"}),
              values.end());
}

// Records, with every message, whether any of the three action buttons was enabled.
class ButtonWatchingDialogs : public test::ScriptedDialogs {
public:
    explicit ButtonWatchingDialogs(frmCombineTP& window) : m_window(window) {}
    std::vector<bool> enabledAtMessage;
    MessageAnswer message(const QString& text, MessageIcon icon, MessageButtons buttons) override
    {
        enabledAtMessage.push_back(m_window.cmdRun->isEnabled() || m_window.cmdCloseMe->isEnabled()
                                   || m_window.cmdGetTP->isEnabled());
        return ScriptedDialogs::message(text, icon, buttons);
    }

private:
    frmCombineTP& m_window;
};

TEST_F(frmCombineTPTest, ButtonsAreDisabledWhileARunReportsAndEnabledAfter)
{
    // A source with another number of loads is refused during the run.
    tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("RECV"), 2, 2, 1),
                                    test::loadProgram(QStringLiteral("WIDE"), 2, 3, 1)},
                                   {}});
    frmCombineTP window;
    ButtonWatchingDialogs watching(window);
    window.txtOriginal->setText(QStringLiteral("RECV"));
    window.txtTarget->setText(QStringLiteral("WIDE"));
    window.lstChosen->addItem(QStringLiteral("01 S1"));
    window.cmdRun->click();
    ASSERT_EQ(watching.enabledAtMessage.size(), 1u) << watching.texts().join('|').toStdString();
    EXPECT_FALSE(watching.enabledAtMessage[0]);
    EXPECT_TRUE(window.cmdRun->isEnabled());
    EXPECT_TRUE(window.cmdCloseMe->isEnabled());
    EXPECT_TRUE(window.cmdGetTP->isEnabled());
}

// A run that does not start shows no message but says why in the status
// line, in place of what the run before it appended.
TEST_F(frmCombineTPTest, StatusSaysWhyARunDidNotStart)
{
    tsdb::ProgramDescription noSteps = test::loadProgram(QStringLiteral("NOSTEPS"), 1, 2, 1);
    noSteps.steps.clear();
    noSteps.parameters.clear();
    tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("RECV"), 2, 2, 1),
                                    test::loadProgram(QStringLiteral("SRC"), 4, 2, 1), noSteps},
                                   {}});
    struct Case {
        const char* original;
        const char* target;
        bool chosen;
        const char* status;
    };
    const Case cases[] = {
        {"RECV", "SRC", false, "Choose the steps to append; nothing was copied."},
        {"", "SRC", true, "Name the original test program; nothing was copied."},
        {"RECV", " ", true, "Name the target test program; nothing was copied."},
        {"SRC", "SRC", true, "The original and the target test program are the same; nothing was copied."},
        {"NOSTEPS", "SRC", true, "NOSTEPS has no step table rows; nothing was copied."},
    };
    frmCombineTP window;
    for (const Case& c : cases) {
        window.txtOriginal->setText(QStringLiteral("RECV"));
        window.txtTarget->setText(QStringLiteral("SRC"));
        window.lstChosen->clear();
        window.lstChosen->addItem(QStringLiteral("01 S1"));
        window.cmdRun->click();  // appends: its report is replaced by the stop's
        ASSERT_TRUE(window.lblStatus->text().startsWith(QStringLiteral("Appended 1 step(s)")))
            << window.lblStatus->text().toStdString();
        const auto before = test::folderBytes(tsdb::ProgramFolder(m_home, QStringLiteral("RECV")));
        window.txtOriginal->setText(QString::fromLatin1(c.original));
        window.txtTarget->setText(QString::fromLatin1(c.target));
        if (!c.chosen)
            window.lstChosen->clear();
        window.cmdRun->click();
        EXPECT_EQ(window.lblStatus->text().toStdString(), c.status) << c.original << " <- " << c.target;
        EXPECT_EQ(test::folderBytes(tsdb::ProgramFolder(m_home, QStringLiteral("RECV"))), before);
    }
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join('|').toStdString();
}

TEST_F(frmCombineTPTest, SameNamesDoNothing)
{
    frmCombineTP window;
    doubleClick(window.lstTestProgram, QStringLiteral("SRC"));
    chooseSource(window);
    window.cmdCopyAll->click();
    const auto before = test::folderBytes(tsdb::ProgramFolder(m_home, QStringLiteral("SRC")));
    window.cmdRun->click();
    EXPECT_EQ(test::folderBytes(tsdb::ProgramFolder(m_home, QStringLiteral("SRC"))), before);
    EXPECT_TRUE(m_dialogs.shown.empty());
}

// The rows are written before the 500 ms wait; neither Esc nor closing the
// window during it may end the run early or touch what it wrote.
TEST_F(frmCombineTPTest, EscAndCloseDuringTheWaitAreIgnored)
{
    frmCombineTP window;
    window.show();
    doubleClick(window.lstTestProgram, QStringLiteral("RECV"));
    chooseSource(window);
    window.cmdCopyAll->click();
    const QString receiving = tsdb::ProgramFolder(m_home, QStringLiteral("RECV"));
    const auto before = test::folderBytes(receiving);
    bool triedDuringWait = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!window.isRunning() || test::folderBytes(receiving) == before)
            return;
        poll.stop();
        triedDuringWait = true;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &esc);
        window.close();
        window.cmdCloseMe->click();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isRunning());
    });
    poll.start(5);
    window.cmdRun->click();
    ASSERT_TRUE(triedDuringWait);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join('|').toStdString();
    const auto steps = test::tableRows(receiving, QStringLiteral("Test_Step.DB"));
    ASSERT_EQ(steps.size(), 6u);
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(steps[std::size_t(s) + 1][4], "S" + std::to_string(s));
    const auto after = test::folderBytes(receiving);
    QCoreApplication::processEvents();
    EXPECT_EQ(test::folderBytes(receiving), after);
    EXPECT_TRUE(window.isVisible());
    window.cmdCloseMe->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(frmCombineTPTest, CloseMeClosesTheWindow)
{
    frmCombineTP window;
    window.show();
    window.cmdCloseMe->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace korvix::combine
