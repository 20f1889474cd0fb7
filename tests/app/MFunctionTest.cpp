#include "app/AppPaths.h"
#include "app/MFunction.h"

#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace korvix {
namespace {

struct HomeCase {
    const char* name;
    std::optional<QByteArray> winIni;  // nullopt: no win.ini at all
    QString expected;
};

const QString k60 = QString("/srv/korvix/").leftJustified(60, 'x');

class TestSystemHome : public ::testing::TestWithParam<HomeCase> {};

TEST_P(TestSystemHome, ReadsKorvixHome)
{
    test::ScopedTestRoot root;
    if (GetParam().winIni) {
        QFile file(GetWindowsFolder() + "/win.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*GetParam().winIni);
    }
    EXPECT_EQ(GetTestSystemHome(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestSystemHome,
    ::testing::Values(
        HomeCase{"plain", "[Korvix]\nHome=/opt/Korvix/Ventrelo\n", "/opt/Korvix/Ventrelo"},
        HomeCase{"no_file", std::nullopt, ""},
        HomeCase{"no_section", "[Other]\nHome=/opt/x\n", ""},
        HomeCase{"no_key", "[Korvix]\nPath=/opt/x\n", ""},
        HomeCase{"key_in_later_section_only", "[Korvix]\n[Other]\nHome=/opt/x\n", ""},
        HomeCase{"empty_value", "[Korvix]\nHome=\n", ""},
        HomeCase{"names_ignore_case", "[KORVIX]\nhome=/opt/k\n", "/opt/k"},
        HomeCase{"blanks_and_quotes", "[Korvix]\nHome = \"/opt/with space\" \r\n", "/opt/with space"},
        HomeCase{"trailing_separator", "[Korvix]\nHome=/opt/k/\n", "/opt/k"},
        HomeCase{"first_of_two", "[Korvix]\nHome=/one\nHome=/two\n", "/one"},
        HomeCase{"sixty_characters", "[Korvix]\nHome=" + k60.toUtf8() + "\n", k60.left(49)},
        HomeCase{"cut_leaves_a_separator", "[Korvix]\nHome=" + QString("/a").leftJustified(48, 'b').toUtf8() + "/tail\n",
                 QString("/a").leftJustified(48, 'b')}),
    [](const auto& info) { return std::string(info.param.name); });

// An unreadable win.ini is no "no home": the jobs would look programs up,
// and rewrite them, below "/Database/".
TEST(TestSystemHomeUnreadable, RefusesNamingTheFile)
{
    test::ScopedTestRoot root;
    ASSERT_TRUE(QDir().mkpath(GetWindowsFolder() + "/win.ini"));
    try {
        const QString home = GetTestSystemHome();
        ADD_FAILURE() << "read a home of \"" << home.toStdString() << "\"";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromLocal8Bit(e.what());
        EXPECT_TRUE(text.contains(GetWindowsFolder() + "/win.ini")) << e.what();
        EXPECT_TRUE(text.contains("Is a directory")) << e.what();
    }
}

struct ParentCase {
    const char* name;
    QString path;
    std::optional<QString> parent;  // nullopt: has none
};

class ParentFolder : public ::testing::TestWithParam<ParentCase> {};

TEST_P(ParentFolder, DropsTheLastComponent)
{
    if (GetParam().parent)
        EXPECT_EQ(GetParentFolder(GetParam().path), *GetParam().parent);
    else
        EXPECT_THROW(GetParentFolder(GetParam().path), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParentFolder,
    ::testing::Values(ParentCase{"file", "/A/B/Test_Step.DB", QString("/A/B")},
                      ParentCase{"trailing_separator", "/A/B/", QString("/A/B")},
                      ParentCase{"drive_like", "X:/file.DB", QString("X:")},
                      ParentCase{"share", "//server/share/a.DB", QString("//server/share")},
                      ParentCase{"at_root", "/file.DB", QString("")},
                      ParentCase{"backslash_is_no_separator", "C:\\A\\b.DB", std::nullopt},
                      ParentCase{"no_separator", "a.DB", std::nullopt},
                      ParentCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnvironmentFolders, LieBelowTheRootWithoutTrailingSeparator)
{
    test::ScopedTestRoot root;
    const QString windows = GetWindowsFolder();
    const QString system = GetSystemFolder();
    EXPECT_EQ(QFileInfo(windows).canonicalFilePath(),
              QFileInfo(AppPaths::configFolder()).canonicalFilePath());
    EXPECT_TRUE(windows.startsWith(QDir(root.path()).absolutePath()));
    EXPECT_FALSE(windows.endsWith('/'));
    EXPECT_FALSE(system.endsWith('/'));
    EXPECT_EQ(GetParentFolder(system), windows);
    EXPECT_TRUE(QFileInfo(system).isDir());
}

}  // namespace
}  // namespace korvix
