#include "app/Dialogs.h"
#include "app/SaveFileName.h"

#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include <QDir>
#include <gtest/gtest.h>

namespace korvix {
namespace {

class FileDialogSeamTest : public ::testing::Test {
protected:
    static FileDialogRequest named(const QString& initialPath, const QString& startFolder = {})
    {
        FileDialogRequest request;
        request.title = QStringLiteral("Save As");
        request.initialPath = initialPath;
        request.startFolder = startFolder;
        return request;
    }

    test::ScopedTestRoot root;
    test::ScopedUserHome user{root};
    test::ScriptedDialogs dialogs;
};

TEST_F(FileDialogSeamTest, SaveDialogStartsInTheDocumentsFolderThenInTheLastFolderSavedTo)
{
    dialogs.files.push_back(std::nullopt);
    EXPECT_FALSE(dialogs.saveFile(named(QStringLiteral("PSU-A Test Plan.xlsx"))));
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].startFolder, user.documents());
    EXPECT_EQ(dialogs.fileRequests[0].initialPath, user.documents() + QStringLiteral("/PSU-A Test Plan.xlsx"));

    // A cancelled dialog moves nothing; a chosen file's folder is where the next one opens.
    const QString plans = root.makeFolder(QStringLiteral("plans"));
    dialogs.files.push_back(plans + QStringLiteral("/one.xlsx"));
    EXPECT_EQ(dialogs.saveFile(named(QStringLiteral("one.xlsx"))), plans + QStringLiteral("/one.xlsx"));
    EXPECT_EQ(dialogs.fileRequests[1].startFolder, user.documents());
    dialogs.files.push_back(std::nullopt);
    dialogs.saveFile(named(QStringLiteral("Cpk.xlsx")));
    EXPECT_EQ(dialogs.fileRequests[2].startFolder, plans);
    EXPECT_EQ(dialogs.fileRequests[2].initialPath, plans + QStringLiteral("/Cpk.xlsx"));

    // Once that folder is gone, the documents folder again.
    ASSERT_TRUE(QDir(plans).removeRecursively());
    EXPECT_EQ(dialogs.saveStartFolder(), user.documents());
}

TEST_F(FileDialogSeamTest, WithoutADocumentsFolderTheHomeFolderNeverTheWorkingFolder)
{
    ASSERT_TRUE(QDir(user.documents()).removeRecursively());
    dialogs.files.push_back(std::nullopt);
    dialogs.saveFile(named(QStringLiteral("plan.xlsx")));
    EXPECT_EQ(dialogs.fileRequests[0].initialPath, user.path() + QStringLiteral("/plan.xlsx"));
}

TEST_F(FileDialogSeamTest, OpenDialogStartsInTheCallersFolderOrAtAFileItAlreadyNames)
{
    const QString programs = root.makeFolder(QStringLiteral("home/Database/Tpsdb"));
    const QString earlier = root.makeFolder(QStringLiteral("home/Database/Tpsdb/P1")) + QStringLiteral("/Test_Step.DB");
    for (const QString& initial : {QString(), QStringLiteral("Test_Step.DB"), QStringLiteral("/gone/x/Test_Step.DB"),
                                   earlier}) {
        dialogs.files.push_back(std::nullopt);
        dialogs.openFile(named(initial, programs));
    }
    ASSERT_EQ(dialogs.fileRequests.size(), 4u);
    EXPECT_EQ(dialogs.fileRequests[0].initialPath, QDir::cleanPath(programs));
    EXPECT_EQ(dialogs.fileRequests[1].initialPath, programs + QStringLiteral("/Test_Step.DB"));
    EXPECT_EQ(dialogs.fileRequests[2].initialPath, programs + QStringLiteral("/Test_Step.DB"));
    EXPECT_EQ(dialogs.fileRequests[3].initialPath, earlier);

    // A start folder that does not exist gives the home folder.
    dialogs.files.push_back(std::nullopt);
    dialogs.openFile(named(QString(), root.path() + QStringLiteral("/no/such/Database/Tpsdb/")));
    EXPECT_EQ(dialogs.fileRequests[4].startFolder, user.path());
}

struct WorkbookNameCase {
    const char* chosen;
    const char* saved;
};

class WorkbookFileName : public ::testing::TestWithParam<WorkbookNameCase> {};

TEST_P(WorkbookFileName, XlsBecomesXlsxOthersStay)
{
    EXPECT_EQ(workbookFileName(QString::fromUtf8(GetParam().chosen)), QString::fromUtf8(GetParam().saved));
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkbookFileName,
                         ::testing::Values(WorkbookNameCase{"/p/X.xls", "/p/X.xlsx"},
                                           WorkbookNameCase{"/p/X.XLS", "/p/X.xlsx"},
                                           WorkbookNameCase{"/p/X Test Plan.Xls", "/p/X Test Plan.xlsx"},
                                           WorkbookNameCase{"/p/X.xlsx", "/p/X.xlsx"},
                                           WorkbookNameCase{"/p/X.xls.txt", "/p/X.xls.txt"},
                                           WorkbookNameCase{"/p/X", "/p/X"},
                                           WorkbookNameCase{"/p.xls/X", "/p.xls/X"}));

TEST(SaveFileName, SuffixIgnoresCaseAndSuggestedNameStaysOneName)
{
    EXPECT_TRUE(hasSuffix(QStringLiteral("/p/plan.TXT"), QStringLiteral(".txt")));
    EXPECT_TRUE(hasSuffix(QStringLiteral("/p/plan.txt"), QStringLiteral(".txt")));
    EXPECT_FALSE(hasSuffix(QStringLiteral("/p/TXT/plan.xlsx"), QStringLiteral(".txt")));
    EXPECT_FALSE(hasSuffix(QStringLiteral("/p/plantxt"), QStringLiteral(".txt")));
    EXPECT_EQ(suggestedFileName(QStringLiteral("PSU 12V/5A"), QStringLiteral(" Test Plan.xlsx")),
              QStringLiteral("PSU 12V_5A Test Plan.xlsx"));
    EXPECT_EQ(suggestedFileName(QStringLiteral("../x"), QStringLiteral(".xlsx")), QStringLiteral(".._x.xlsx"));
}

}  // namespace
}  // namespace korvix
