/*
 * Drives the test plan window through its own controls, found by object name, and checks what the
 * grid, the labels, the message boxes and the written files then hold. The fixture gives each test
 * a fresh home folder and a set of scripted dialogs. Their answers are queued before the click
 * that opens the dialog, and their requests and messages are recorded for checking afterwards.
 * Saved workbooks and printed PDFs are read back by readers separate from the window, so a test
 * sees what was really written.
 */
#include "PdfReadBack.h"
#include "ProgramFiles.h"
#include "ScriptedDialogs.h"
#include "TestPrograms.h"
#include "TestRoot.h"
#include "XlsxReadBack.h"

#include "app/Twips.h"
#include "cpk/gridview/GridTableView.h"
#include "testplan/frmTestplan.h"
#include "testplan/TestPlanFiles.h"
#include "testplan/TestPlanWorkbookWriter.h"
#include "tsdb/TestProgramCatalogue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

using namespace korvix;
using namespace korvix::testplan;
using korvix::test::TestProgram;

namespace {

// Makes a program with two outputs and a single step. Name, model and frequency are the parts that
// vary, so a test can tell from the grid which program was built.
TestProgram program(const QString& name, const QString& model, const QString& hz)
{
    TestProgram p(name, model, {QStringLiteral("+12V"), QStringLiteral("+5V")});
    p.generic(QStringLiteral("HOLD UP TEST"), QStringLiteral("Full load"), hz, {"3", "1.5"}, {"12.6", "5.25"},
              {"11.4", "4.75"}, "230");
    return p;
}

class frmTestplanTest : public ::testing::Test {
protected:
    // Runs before a test body creates its window, which is expected to report this home folder.
    // The workbook writer is registered here as a function, ahead of any click on Save.
    void SetUp() override
    {
        test::setTestSystemHome(home);
        testplan::setTestPlanWorkbookWriter(&testplan::WriteTestPlanWorkbook);
    }
    // ALPHA pairs model PSU-A with 50 and BETA pairs PSU-B with 60; the tests recognise the built
    // program by these values. It is not part of SetUp because some tests need a different
    // catalogue.
    void writePrograms()
    {
        tsdb::BuildTestSystem(home, {{program(QStringLiteral("ALPHA"), QStringLiteral("PSU-A"), QStringLiteral("50")),
                                      program(QStringLiteral("BETA"), QStringLiteral("PSU-B"), QStringLiteral("60"))},
                                     {}});
    }
    // ASSERT macros work only in functions returning void, so a missing control is recorded with
    // its name by EXPECT and the null pointer is returned.
    template <typename W>
    static W* child(frmTestplan& window, const char* name)
    {
        W* w = window.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Looking for QAbstractButton finds push buttons and tool buttons alike, Command1 being one of
    // the latter. click() runs the connected slots before it returns, so results can be checked on
    // the next line.
    static void click(frmTestplan& window, const char* name) { child<QAbstractButton>(window, name)->click(); }

    // Must stay declared before home, whose initialiser calls it; members are initialised in order
    // of declaration.
    test::ScopedTestRoot root;
    QString home = root.makeFolder(QStringLiteral("home"));
    test::ScriptedDialogs dialogs;
};

TEST_F(frmTestplanTest, OpensMaximisedWithItsControlsAndTheCatalogue)
{
    // The catalogue has to exist before the window does: the combo is expected to be filled
    // without any click.
    writePrograms();
    frmTestplan window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Test Plan"));
    EXPECT_EQ(window.objectName(), QStringLiteral("frmTestplan"));
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.home(), home);

    auto* frame = child<QGroupBox>(window, "Frame1");
    EXPECT_EQ(frame->title(), QStringLiteral("Program"));
    // Positions are stated in twips, 1440 to the inch, and converted to pixels for the comparison.
    EXPECT_EQ(frame->geometry(), Twips::toRect(120, 120, 9975, 1455));
    EXPECT_EQ(child<QLabel>(window, "Label1")->text(), QStringLiteral("Test Program"));
    auto* combo = child<QComboBox>(window, "Combo1");
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("ALPHA"));
    EXPECT_EQ(combo->geometry(), Twips::toRect(1440, 360, 4335, 345));
    EXPECT_EQ(combo->font().family(), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(combo->font().pointSizeF(), 9);
    auto* text1 = child<QLineEdit>(window, "Text1");
    EXPECT_TRUE(text1->text().isEmpty());
    EXPECT_EQ(text1->geometry(), Twips::toRect(1440, 720, 4335, 300));
    EXPECT_EQ(child<QToolButton>(window, "Command1")->geometry(), Twips::toRect(5500, 745, 255, 255));
    const struct {
        const char* name;
        const char* caption;
        QRect place;
    } buttons[] = {{"Run", "Run", Twips::toRect(5940, 360, 1455, 375)},
                   {"Save", "Save", Twips::toRect(5940, 780, 1455, 375)},
                   {"GetTP", "Get TP", Twips::toRect(7740, 360, 1515, 375)},
                   {"Print", "Print…", Twips::toRect(7740, 780, 1515, 375)}};
    for (const auto& b : buttons) {
        auto* button = child<QPushButton>(window, b.name);
        // The caption of Print ends in an ellipsis character outside ASCII, hence fromUtf8.
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(button->geometry(), b.place) << b.name;
        EXPECT_EQ(button->font().family(), QStringLiteral("Tahoma"));
        EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 8.25);
    }
    auto* label2 = child<QLabel>(window, "Label2");
    EXPECT_TRUE(label2->text().isEmpty());
    EXPECT_EQ(label2->pos(), Twips::toPoint(120, 1800));
    EXPECT_EQ(child<GridTableView>(window, "DataShow")->pos(), Twips::toPoint(120, 2040));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(frmTestplanTest, TheGridIsShrunkOnlyOnScreensBelow820Pixels)
{
    // The size rule takes the width as a parameter, so both sides of the limit, 819 and 820, can
    // be tried on any machine. The window itself can only be checked against the width of the
    // screen the test runs on.
    EXPECT_EQ(frmTestplan::dataShowSize(800), QSize(780, 340));
    EXPECT_EQ(frmTestplan::dataShowSize(819), QSize(780, 340));
    EXPECT_EQ(frmTestplan::dataShowSize(820), Twips::toSize(14895, 7575));
    EXPECT_EQ(frmTestplan::dataShowSize(1024), Twips::toSize(14895, 7575));
    frmTestplan window;
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    EXPECT_EQ(child<GridTableView>(window, "DataShow")->size(), frmTestplan::dataShowSize(width));
}

TEST_F(frmTestplanTest, AnEmptyCatalogueLeavesTheComboReadingCombo1AndRunReportsTheMissingProgram)
{
    tsdb::BuildTestSystem(home, {{}, {}});
    frmTestplan window;
    auto* combo = child<QComboBox>(window, "Combo1");
    EXPECT_EQ(combo->count(), 0);
    // With no program to select, the editable combo shows its own name, and Run takes that text as
    // the name of a program.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Combo1"));
    click(window, "Run");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("The test program \"Combo1\" was not found")))
        << dialogs.shown[0].text.toStdString();
    // The failed run must leave the plan without steps.
    EXPECT_EQ(window.plan().state().StepCount, 0);
}

TEST_F(frmTestplanTest, RunBuildsTheChosenProgramAndABrowsedFileWins)
{
    writePrograms();
    frmTestplan window;
    auto* combo = child<QComboBox>(window, "Combo1");
    auto* text1 = child<QLineEdit>(window, "Text1");
    auto* label2 = child<QLabel>(window, "Label2");

    // Text1 is still empty here, so the program comes from the combo.
    click(window, "Run");
    EXPECT_EQ(label2->text(), QStringLiteral("Model: PSU-A"));
    EXPECT_EQ(window.plan().grid().textAt(2, 3), QStringLiteral("50"));
    auto* view = child<GridTableView>(window, "DataShow");
    // Two header rows and the two rows of the only step.
    EXPECT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(view->model()->index(2, 6).data().toString(), QStringLiteral("Vdc_Max"));
    // Two loads: each group caption of the first header row reads across its
    // empty neighbours, up to the next caption; the grid stays unmerged.
    const struct {
        // The caption at column 6 covers columns 6 to 8, hence 3. The entries with span 1 check
        // that cells with nothing to spread over stay single.
        int row, col, span;
    } spans[] = {{0, 2, 2}, {0, 4, 2}, {0, 6, 3}, {0, 9, 1}, {1, 4, 1}, {0, 0, 1}};
    for (const auto& s : spans)
        EXPECT_EQ(view->columnSpan(s.row, s.col), s.span) << s.row << "," << s.col;
    EXPECT_FALSE(window.plan().grid().mergeCells());
    // Every reset of the grid refreshes the view's layout; the captions keep their spans.
    view->refreshLayout();
    EXPECT_EQ(view->columnSpan(0, 6), 3);

    // Command1 opens in the programs' folder and puts the picked file into
    // Text1; cancelling changes nothing.
    const QString betaFile = tsdb::ProgramFolder(home, QStringLiteral("BETA")) + QStringLiteral("Test_Step.DB");
    dialogs.files.push_back(betaFile);
    click(window, "Command1");
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    // cleanPath drops a trailing separator, so the comparison does not depend on how the folder is
    // written.
    EXPECT_EQ(dialogs.fileRequests[0].initialPath, QDir::cleanPath(tsdb::ProgramsFolder(home)));
    EXPECT_EQ(text1->text(), betaFile);
    // nullopt stands for a cancelled dialog.
    dialogs.files.push_back(std::nullopt);
    click(window, "Command1");
    EXPECT_EQ(text1->text(), betaFile);

    // The combo still names ALPHA, so the PSU-B seen after the next Run can only come from the
    // file in Text1.
    ASSERT_EQ(combo->currentText(), QStringLiteral("ALPHA"));
    click(window, "Run");
    EXPECT_EQ(label2->text(), QStringLiteral("Model: PSU-B"));
    EXPECT_EQ(window.plan().grid().textAt(2, 3), QStringLiteral("60"));

    text1->clear();
    click(window, "Run");
    EXPECT_EQ(label2->text(), QStringLiteral("Model: PSU-A"));
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(frmTestplanTest, GetTpReReadsTheCatalogueAfterARun)
{
    writePrograms();
    frmTestplan window;
    click(window, "Run");
    auto* combo = child<QComboBox>(window, "Combo1");
    // Without emptying the list and typing over the text, the combo would look the same before and
    // after GetTP, and the checks would prove nothing.
    combo->clear();
    combo->setEditText(QStringLiteral("typed"));
    click(window, "GetTP");
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("ALPHA"));
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(frmTestplanTest, ASecondRunDuringABuildIsRefusedAndTheFirstCompletes)
{
    writePrograms();
    frmTestplan window;
    // Shows that the timer really fired inside the build. If it had fired at another time, the
    // second click would not test the refusal.
    bool clickedDuringBuild = false;
    // Fires inside the build, whose event processing keeps the window usable.
    QTimer::singleShot(0, &window, [&] {
        clickedDuringBuild = window.plan().isBuilding();
        click(window, "Run");
    });
    // Returns when the first build is over. The nested click from the timer has been answered by
    // then, so exactly one message is expected.
    click(window, "Run");
    EXPECT_TRUE(clickedDuringBuild);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("being built")));
    EXPECT_EQ(child<QLabel>(window, "Label2")->text(), QStringLiteral("Model: PSU-A"));
}

TEST_F(frmTestplanTest, SaveDuringABuildWritesWhatTheStateHeldAndClosingWaitsForTheBuild)
{
    writePrograms();
    frmTestplan window;
    window.show();
    const QString file = QDir(root.path()).filePath(QStringLiteral("during.TXT"));
    bool finishedDuringBuild = false;
    bool finished = false;
    QObject::connect(&window, &QDialog::finished, [&] {
        finished = true;
        // The state has to be noted at the moment of the signal; once Run has returned, the build
        // is over and the answer would be the same whether closing had waited or not.
        finishedDuringBuild = window.plan().isBuilding();
    });
    // Queued before Run is clicked, so it is delivered when the build processes events. The file
    // name is queued first because Save asks for it at once, and reject then asks the window to
    // close while the build is still going.
    QTimer::singleShot(0, &window, [&] {
        dialogs.files.push_back(file);
        click(window, "Save");
        window.reject();
    });
    click(window, "Run");
    EXPECT_TRUE(QFile::exists(file));
    // Closing was put off, not dropped: the dialog has finished by the time Run returns.
    EXPECT_TRUE(finished);
    EXPECT_FALSE(finishedDuringBuild);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(frmTestplanTest, SaveOffersTheModelNameAsAWorkbookInTheDocumentsFolderAndCancelWritesNothing)
{
    // Set up before the window so that the documents folder offered by Save lies under the test
    // root.
    test::ScopedUserHome user(root);
    writePrograms();
    frmTestplan window;

    // Before any build: the header-only workbook.
    const QString early = QDir(root.path()).filePath(QStringLiteral("early.xlsx"));
    dialogs.files.push_back(early);
    click(window, "Save");
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].startFolder, user.documents());
    // The name is the model followed by " Test Plan.xlsx". No model is known before a build, so
    // the leading space remains, as it does in the title in A1.
    EXPECT_EQ(dialogs.fileRequests[0].initialPath, user.documents() + QStringLiteral("/ Test Plan.xlsx"));
    const QString filter = dialogs.fileRequests[0].filter;
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Excel Files(*.xlsx "))) << filter.toStdString();
    // The space after xls matters: "*.xlsx " does not contain "*.xls ", so this finds the older
    // extension itself.
    EXPECT_TRUE(filter.contains(QStringLiteral("*.xls ")));
    EXPECT_TRUE(filter.contains(QStringLiteral(";;Text Files(*.txt")));
    EXPECT_EQ(test::readXlsx(early).at("A1").value, QStringLiteral(" TEST PLAN"));

    // The next save starts where the last one went.
    click(window, "Run");
    const QString plan = QDir(root.path()).filePath(QStringLiteral("plan.xlsx"));
    dialogs.files.push_back(plan);
    click(window, "Save");
    // The folder comes from the save to early.xlsx, the file name from the model that has been
    // built since.
    EXPECT_EQ(dialogs.fileRequests.back().initialPath, QDir(root.path()).filePath(QStringLiteral("PSU-A Test Plan.xlsx")));
    const test::XlsxSheet sheet = test::readXlsx(plan);
    EXPECT_EQ(sheet.at("A1").value, QStringLiteral("PSU-A TEST PLAN"));
    // The sheet has two rows above the grid and counts from 1, so grid row 2, column 3 is found in
    // D5.
    EXPECT_EQ(sheet.at("D5").value.toDouble(), 50);

    const QStringList before = QDir(root.path()).entryList(QDir::Files);
    dialogs.files.push_back(std::nullopt);
    click(window, "Save");
    // Comparing the whole file list also catches a file written under a name the test did not
    // think of.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), before);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(frmTestplanTest, AnXlsNameIsSavedAsXlsxAndTheWindowSaysUnderWhichName)
{
    writePrograms();
    frmTestplan window;
    auto* savedAs = child<QLabel>(window, "lblSavedAs");
    click(window, "Run");
    EXPECT_TRUE(savedAs->text().isEmpty());

    const QString chosen = QDir(root.path()).filePath(QStringLiteral("PSU-A Test Plan.XLS"));
    const QString saved = QDir(root.path()).filePath(QStringLiteral("PSU-A Test Plan.xlsx"));
    dialogs.files.push_back(chosen);
    click(window, "Save");
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(test::readXlsx(saved).at("A1").value, QStringLiteral("PSU-A TEST PLAN"));
    // The tool tip holds the full path. The visible text is checked only at its start and end, so
    // the part between may be shown in any form.
    EXPECT_EQ(savedAs->toolTip(), saved);
    EXPECT_TRUE(savedAs->text().startsWith(QStringLiteral("Saved as "))) << savedAs->text().toStdString();
    EXPECT_TRUE(savedAs->text().endsWith(QStringLiteral("Test Plan.xlsx"))) << savedAs->text().toStdString();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();

    // The dialog asked about the .XLS name only: replacing the .xlsx is asked
    // here. No keeps the file and says nothing was saved; Yes replaces it.
    QFile::remove(saved);
    // Known content in place of a workbook makes any overwriting visible.
    QFile existing(saved);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    // This save opens two dialogs, the file dialog and then the question about replacing, so each
    // needs its answer queued.
    dialogs.files.push_back(chosen);
    dialogs.answers.push_back(MessageAnswer::No);
    click(window, "Save");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_TRUE(dialogs.shown[0].text.contains(saved)) << dialogs.shown[0].text.toStdString();
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("kept"));
    existing.close();
    EXPECT_EQ(savedAs->toolTip(), saved) << "the last save still stands";

    dialogs.files.push_back(chosen);
    dialogs.answers.push_back(MessageAnswer::Yes);
    click(window, "Save");
    // The bytes "kept" are not a zip archive, so readXlsx would throw here if the file had not
    // been replaced.
    EXPECT_EQ(test::readXlsx(saved).at("A1").value, QStringLiteral("PSU-A TEST PLAN"));

    // A new run forgets the save of the plan it replaces.
    click(window, "Run");
    EXPECT_TRUE(savedAs->text().isEmpty());
    EXPECT_TRUE(savedAs->toolTip().isEmpty());
}

TEST_F(frmTestplanTest, ASecondProgramShowsAndSavesNoneOfTheFirstProgramsValues)
{
    TestProgram first = program(QStringLiteral("ALPHA"), QStringLiteral("PSU-A"), QStringLiteral("50"));
    first.generic(QStringLiteral("TURN ON TEST"), QStringLiteral("Min load"), "47", {"0.5", "0.2"}, {"12.9", "5.4"},
                  {"11.1", "4.6"}, "264");
    // BETA has the same number of steps as ALPHA but leaves more of its cells empty, and an empty
    // cell is where a value of the previous run would show.
    TestProgram second(QStringLiteral("BETA"), QStringLiteral("PSU-B"), {QStringLiteral("+12V"), QStringLiteral("+5V")});
    second.generic(QStringLiteral("HOLD UP TEST"), QString(), "60", {"1", "1"}, {"2", "2"}, {"0", "0"}, "115");
    second.step(QStringLiteral("TURN ON TEST"));  // no parameter rows
    tsdb::BuildTestSystem(home, {{first, second}, {}});
    frmTestplan window;
    auto* combo = child<QComboBox>(window, "Combo1");
    click(window, "Run");
    // Confirms that the first plan did hold such a value; otherwise its absence later would mean
    // nothing.
    ASSERT_EQ(window.plan().grid().textAt(4, 2), QStringLiteral("264"));
    combo->setCurrentText(QStringLiteral("BETA"));
    click(window, "Run");
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();

    // Texts found in ALPHA's data but not in BETA's. contains compares whole strings, so "47"
    // matches a cell reading exactly that, not one reading "147".
    const QStringList firstOnly{"Full load", "Min load", "264", "47", "12.9", "11.1", "0.5"};
    auto* view = child<GridTableView>(window, "DataShow");
    for (int r = 0; r < view->model()->rowCount(); ++r)
        for (int c = 0; c < view->model()->columnCount(); ++c)
            EXPECT_FALSE(firstOnly.contains(view->model()->index(r, c).data().toString()))
                << r << "," << c << ": " << view->model()->index(r, c).data().toString().toStdString();
    EXPECT_EQ(view->model()->index(2, 1).data().toString(), QStringLiteral("HOLD UP TEST()"));

    const QString file = QDir(root.path()).filePath(QStringLiteral("beta.xlsx"));
    dialogs.files.push_back(file);
    click(window, "Save");
    const test::XlsxSheet sheet = test::readXlsx(file);
    // Grid row 2 is sheet row 5. The first step takes two rows, one for each output, so the second
    // step starts in row 7.
    EXPECT_EQ(sheet.at("B5").value, QStringLiteral("HOLD UP TEST()"));
    EXPECT_EQ(sheet.at("B7").value, QStringLiteral("TURN ON TEST()"));
    for (const auto& [ref, cell] : sheet.cells) {
        // Numbers are formatted again with six significant digits, so a stored 12.900000000000000
        // still matches "12.9" in the list.
        const QString shown = cell.number ? QString::number(cell.value.toDouble()) : cell.value;
        EXPECT_FALSE(firstOnly.contains(shown)) << ref.toStdString() << ": " << shown.toStdString();
    }
}

TEST_F(frmTestplanTest, PrintAndCtrlPPrintTheBuiltPlanThroughThePrintDialog)
{
    writePrograms();
    frmTestplan window;
    click(window, "Run");
    // The cell check further down skips blank cells, so it needs a grid that is known to be
    // filled.
    ASSERT_EQ(window.plan().grid().textAt(2, 6), QStringLiteral("Vdc_Max"));
    const QString pdf = QDir(root.path()).filePath(QStringLiteral("plan.pdf"));
    dialogs.prints = {pdf};
    click(window, "Print");
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(dialogs.printRequests.size(), 1u);
    EXPECT_EQ(dialogs.printRequests[0].title, QStringLiteral("PSU-A Test Plan"));
    EXPECT_TRUE(dialogs.printRequests[0].landscape);
    EXPECT_EQ(test::pdfPageCount(pdf), 1);
    const QString text = test::pdfPageText(pdf, 0);
    // The title and every cell of the grid, read back by an independent reader.
    EXPECT_TRUE(text.contains(QStringLiteral("PSU-A Test Plan"))) << text.toStdString();
    const GridModel& grid = window.plan().grid();
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.cols(); ++c)
            if (!grid.textAt(r, c).trimmed().isEmpty()) {
                // Searches the text of the page as a whole: it shows that each value was printed,
                // not where.
                EXPECT_TRUE(text.contains(grid.textAt(r, c).trimmed()))
                    << r << "," << c << ": " << grid.textAt(r, c).toStdString();
            }

    // Ctrl+P opens the same dialog; Cancel writes nothing and says nothing.
    QShortcut* shortcut = nullptr;
    // The shortcut is identified by its key sequence, since it is not looked up by an object name
    // as the buttons are.
    for (QShortcut* s : window.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(QKeySequence::Print))
            shortcut = s;
    ASSERT_NE(shortcut, nullptr);
    const QStringList before = QDir(root.path()).entryList(QDir::Files);
    dialogs.prints = {std::nullopt};
    // Emitting the signal directly needs neither keyboard focus nor an active window, and this
    // test never shows one.
    emit shortcut->activated();
    // Counts both requests, the one from the button and the one from the shortcut. The empty queue
    // below confirms that the cancel answer was used.
    EXPECT_EQ(dialogs.printRequests.size(), 2u);
    EXPECT_TRUE(dialogs.prints.empty());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), before);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(frmTestplanTest, APrintThatCannotBeWrittenSaysWhy)
{
    writePrograms();
    frmTestplan window;
    click(window, "Run");
    // The parent folder does not exist, so the PDF cannot be created.
    dialogs.prints = {QDir(root.path()).filePath(QStringLiteral("no such folder/plan.pdf"))};
    click(window, "Print");
    ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    // Only the fixed start is compared, because the reason after the colon may differ between
    // systems.
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Cannot print PSU-A Test Plan: ")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
}

}  // namespace
