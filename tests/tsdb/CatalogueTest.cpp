/*
 * Checks how the test programs of a system home are listed in a combo box or list widget, how one
 * is opened by name or by file, and how a program file is picked in a dialog. A typical test
 * builds a system under a fresh home, makes one catalogue call, then looks at the widget, the
 * dialogs recorded and the folder registered as KorvixTemp. That registration is the state the
 * calls share: listing points it at the system folder, opening a program moves it to that
 * program's folder, and ReadCatalogue, which takes no folder, reads wherever it points. The tables
 * further down pin which names count as a program folder.
 */
#include "TestSystems.h"

#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include "app/AppPaths.h"
#include "app/DsnRegistry.h"
#include "tsdb/ProgramListWidgets.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/TestSystemBuilder.h"
#include "tsdb/paradox/TableWriter.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QComboBox>
#include <QDir>
#include <QListWidget>

using namespace korvix;
using namespace korvix::tsdb;

namespace {

QStringList itemsOf(const QComboBox& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    return out;
}

QStringList itemsOf(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

QString registeredFolder()
{
    const auto entry = LookUpDataSource(QStringLiteral("KorvixTemp"));
    return entry ? entry->location : QStringLiteral("<none>");
}

// Members are built in this order and destroyed in reverse, so the root outlives the dialog
// recorder. The parameterised open tests below derive from this fixture too and get the same fresh
// home.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { home = root.makeFolder(QStringLiteral("home")); }

    test::ScopedTestRoot root;
    test::ScriptedDialogs dialogs;
    QString home;
};

TEST_F(CatalogueTest, ListsProgramsInStoredOrder)
{
    BuildTestSystem(home, DemoTestSystem(QDate(2024, 5, 10)));
    QComboBox combo;
    // Two stale entries with the second selected: the checks below then prove both that the list
    // is replaced and that the selection goes back to the first row.
    combo.addItems({QStringLiteral("old 1"), QStringLiteral("old 2")});
    combo.setCurrentIndex(1);
    ComboProgramList comboList(combo);
    ListTestPrograms(home, comboList);
    const QStringList programs{QStringLiteral("ATX650-A01"), QStringLiteral("ADP90-B02"), QStringLiteral("SRV1200-C03")};
    EXPECT_EQ(itemsOf(combo), programs);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(registeredFolder(), SystemFolder(home));

    QListWidget list;
    ListProgramList listList(list);
    // Works without a folder because ListTestPrograms above left KorvixTemp on the system folder.
    ReadCatalogue(listList);
    EXPECT_EQ(itemsOf(list), programs);
    // Unlike the combo box, which ends on row 0, a list widget is left with no current row and no
    // selection.
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CatalogueTest, EmptyCatalogueKeepsTheOldEntries)
{
    // The system is built without programs, so the read succeeds and finds no names. That is not
    // an error: the old entry stays and no dialog appears.
    BuildTestSystem(home, {});
    QListWidget list;
    list.addItems({QStringLiteral("kept")});
    ListProgramList adapter(list);
    ListTestPrograms(home, adapter);
    EXPECT_EQ(itemsOf(list), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CatalogueTest, MissingCatalogueIsAnErrorMessageAndKeepsTheList)
{
    // No system is built here, so the home is an empty folder and the catalogue table is absent.
    // The message has to name that table's file.
    QComboBox combo;
    combo.addItem(QStringLiteral("kept"));
    ComboProgramList adapter(combo);
    ListTestPrograms(home, adapter);
    EXPECT_EQ(itemsOf(combo), QStringList{QStringLiteral("kept")});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("TPS_Manager.DB")));
}

TEST_F(CatalogueTest, NullNameIsAnErrorAndLeavesTheListWhole)
{
    const QString folder = SystemFolder(home);
    QDir().mkpath(folder);
    px::TableDefinition definition;
    definition.fields = {{"TPS_Name", px::FieldType::Alpha, 20}};
    // The null sits between two good names on purpose. If names went into the widget as they were
    // read, "A" would already have replaced "kept" when the second row failed; the list must
    // change as a whole or not at all. SystemFolder ends in a slash, so the file name is appended
    // directly.
    px::createTable(definition, {{px::Value::ofText("A")}, {px::Value::null()}, {px::Value::ofText("C")}},
                    {std::filesystem::path((folder + QStringLiteral("TPS_Manager.DB")).toStdString()), {}});
    QListWidget list;
    list.addItems({QStringLiteral("kept")});
    ListProgramList adapter(list);
    ListTestPrograms(home, adapter);
    EXPECT_EQ(itemsOf(list), QStringList{QStringLiteral("kept")});
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
}

TEST_F(CatalogueTest, RereadAfterOpeningAProgramFailsVisibly)
{
    BuildTestSystem(home, test::smallSystem());
    // Moves KorvixTemp to P1's folder, which holds no catalogue. ReadCatalogue does not register
    // the system folder again, so the read below fails with "no such table" and adds nothing to
    // the combo box.
    ASSERT_TRUE(OpenTestProgram(QString(), QStringLiteral("P1"), home));
    QComboBox combo;
    ComboProgramList adapter(combo);
    ReadCatalogue(adapter);
    EXPECT_EQ(combo.count(), 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("no such table")));
}

TEST_F(CatalogueTest, FailedRegistrationStopsQuietlyAfterItsOwnMessage)
{
    BuildTestSystem(home, test::smallSystem());
    // A folder where the registry file belongs: no one, root included, can write it.
    ASSERT_TRUE(QDir().mkpath(AppPaths::registryFile()));
    QListWidget list;
    list.addItems({QStringLiteral("kept")});
    ListProgramList adapter(list);
    ListTestPrograms(home, adapter);
    EXPECT_EQ(itemsOf(list), QStringList{QStringLiteral("kept")});
    // Exactly one message: the failed registration reports itself, and the listing stops there
    // without a second dialog about the catalogue.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Write to REG failed, please login as administrator "
                                                    "(Can't read %1: Is a directory)")
                                         .arg(AppPaths::registryFile()));
    // Opening a program needs the same registration, so it fails as well and adds its own message,
    // taking the count from 1 to 2.
    EXPECT_FALSE(OpenTestProgram(QString(), QStringLiteral("P1"), home));
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

// Each folder ends in a slash, which lets callers append a file name directly. An empty home gives
// a path from the file system root, and a blank inside a program name is kept.
TEST(CatalogueFolders, FollowTheRoot)
{
    EXPECT_EQ(SystemFolder(QString()), QStringLiteral("/Database/Atedb/System/"));
    EXPECT_EQ(ProgramFolder(QStringLiteral("/h"), QStringLiteral("P 1")), QStringLiteral("/h/Database/Tpsdb/P 1/"));
    EXPECT_EQ(LogFolder(QStringLiteral("/h")), QStringLiteral("/h/Database/Log/"));
}

// One row of the open table. The label becomes part of the test's name, so it must be unique and
// use only letters, digits and underscores.
struct OpenCase {
    const char* label;
    const char* fileText;
    const char* programName;
    const char* folder;  // relative to home when it starts with "~"; nullptr: refused with a message
};

// Makes GoogleTest print the label for a failing case instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const OpenCase& c)
{
    return out << c.label;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from CatalogueTest.
class OpenTestProgramTest : public CatalogueTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTestProgramTest, PointsKorvixTempAtTheFolder)
{
    // A known earlier registration, so that a refused case can show it was left untouched.
    ASSERT_TRUE(RegisterParadoxDsn(QStringLiteral("KorvixTemp"), QStringLiteral("/before/"), QString()));
    // A program opened by name has its folder.
    if (GetParam().folder && !*GetParam().fileText)
        ASSERT_TRUE(QDir().mkpath(ProgramFolder(home, QString::fromUtf8(GetParam().programName))));
    const bool result = OpenTestProgram(QString::fromUtf8(GetParam().fileText), QString::fromUtf8(GetParam().programName), home);
    if (!GetParam().folder) {
        EXPECT_FALSE(result);
        EXPECT_EQ(registeredFolder(), QStringLiteral("/before/"));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
        return;
    }
    EXPECT_TRUE(result);
    QString expected = QString::fromUtf8(GetParam().folder);
    // The home is known only at run time, so "~" stands for it in the table:
    // "~/Database/Tpsdb/P1/" loses its first character and becomes home + "/Database/Tpsdb/P1/".
    if (expected.startsWith(QLatin1Char('~')))
        expected = home + expected.mid(1);
    EXPECT_EQ(registeredFolder(), expected);
    EXPECT_TRUE(dialogs.shown.empty());
}

// With a file text, the folder is what precedes the file name ("/x/y/Test_Step.DB" gives "/x/y/"),
// the program name is not looked at, even "../..", and the folder need not exist. With an empty
// file text the name decides: it must be a single folder name, so "..A." passes while ".", ".."
// and "a/b" are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTestProgramTest,
    ::testing::Values(OpenCase{"by_name", "", "P1", "~/Database/Tpsdb/P1/"},
                      OpenCase{"file_wins_over_name", "/x/y/Test_Step.DB", "P1", "/x/y/"},
                      OpenCase{"file_with_hostile_name_ignored", "/x/y/a.db", "../..", "/x/y/"},
                      OpenCase{"file_without_slash", "Test_Step.DB", "P1", "/"},
                      OpenCase{"name_with_blank_kept", "", "P 1 ", "~/Database/Tpsdb/P 1 /"},
                      OpenCase{"two_dots_inside", "", "ATX..2", "~/Database/Tpsdb/ATX..2/"},
                      OpenCase{"leading_and_trailing_dots", "", "..A.", "~/Database/Tpsdb/..A./"},
                      OpenCase{"dot", "", ".", nullptr},
                      OpenCase{"empty_name", "", "", nullptr},
                      OpenCase{"blank_name", "", "   ", nullptr},
                      OpenCase{"parent", "", "..", nullptr},
                      OpenCase{"climbing", "", "../../etc", nullptr},
                      OpenCase{"slash", "", "a/b", nullptr},
                      OpenCase{"backslash", "", "a\\b", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(CatalogueTest, PickingAFileStartsInTheProgramsFolderAndFillsTheFileBoxOrChangesNothing)
{
    BuildTestSystem(home, DemoTestSystem(QDate(2024, 5, 10)));
    // cleanPath drops a trailing slash, giving the form in which the dialog receives the folder.
    const QString programs = QDir::cleanPath(ProgramsFolder(home));
    QString fileBox;
    const QString picked = QDir(programs).filePath(QStringLiteral("ATX650-A01/Test_Step.DB"));
    // Queues the answer for the next file dialog; std::nullopt further down plays the user
    // cancelling.
    dialogs.files.push_back(picked);
    EXPECT_TRUE(PickProgramFile(fileBox, home));
    EXPECT_EQ(fileBox, picked);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("Database File(*.DB *.db)"));
    EXPECT_EQ(dialogs.fileRequests[0].startFolder, programs);
    // The file box is still empty, so the dialog opens on the programs folder itself.
    EXPECT_EQ(dialogs.fileRequests[0].initialPath, programs);

    // Picked before: the dialog offers that file; cancelled, nothing changes.
    dialogs.files.push_back(std::nullopt);
    EXPECT_FALSE(PickProgramFile(fileBox, home));
    EXPECT_EQ(dialogs.fileRequests[1].initialPath, picked);
    EXPECT_EQ(fileBox, picked);
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace

namespace {

TEST_F(CatalogueTest, MissingProgramNamesTheProgramAndTheFolder)
{
    BuildTestSystem(home, test::smallSystem());
    ASSERT_TRUE(RegisterParadoxDsn(QStringLiteral("KorvixTemp"), QStringLiteral("/before/"), QString()));
    EXPECT_FALSE(OpenTestProgram(QString(), QStringLiteral("NONE"), home));
    // The folder is checked before anything is registered, so a missing program leaves the earlier
    // registration in place.
    EXPECT_EQ(registeredFolder(), QStringLiteral("/before/"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("The test program \"NONE\" was not found: there is no folder ")
                                         + home + QStringLiteral("/Database/Tpsdb/NONE/"));
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
}

// The name is a QString rather than a C string because one case holds a NUL character, where a C
// string would end after "a".
struct FolderNameCase {
    const char* label;
    QString name;
    bool accepted;
};

std::ostream& operator<<(std::ostream& out, const FolderNameCase& c)
{
    return out << c.label;
}

class ProgramFolderNames : public ::testing::TestWithParam<FolderNameCase> {};

// The check takes the name alone, so these cases need no home and no folders on disk.
TEST_P(ProgramFolderNames, RefuseOnlyWhatIsNoSingleFolder)
{
    EXPECT_EQ(IsProgramFolderName(GetParam().name), GetParam().accepted);
}

// Only the exact names "." and ".." are special among dots: "ATX.." and "..." are ordinary folder
// names and must pass, so a test for two dots anywhere in the name would be too strict.
INSTANTIATE_TEST_SUITE_P(
    Names, ProgramFolderNames,
    ::testing::Values(FolderNameCase{"plain", QStringLiteral("ATX650-A01"), true},
                      FolderNameCase{"two_dots_inside", QStringLiteral("ATX..2"), true},
                      FolderNameCase{"ends_in_two_dots", QStringLiteral("ATX.."), true},
                      FolderNameCase{"three_dots", QStringLiteral("..."), true},
                      FolderNameCase{"empty", QString(), false},
                      FolderNameCase{"blank", QStringLiteral("  "), false},
                      FolderNameCase{"dot", QStringLiteral("."), false},
                      FolderNameCase{"parent", QStringLiteral(".."), false},
                      FolderNameCase{"slash", QStringLiteral("../x"), false},
                      FolderNameCase{"backslash", QStringLiteral("a\\b"), false},
                      FolderNameCase{"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
