#include "app/AppPaths.h"
#include "app/Settings.h"

#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace korvix {
namespace {

TEST(Settings, AbsentKeysGiveTheDefaultAsText)
{
    test::ScopedTestRoot root;
    EXPECT_EQ(Settings::get("MainWidth", 16170), "16170");
    EXPECT_EQ(Settings::get("CpkTarget", 1.33), "1.33");
    EXPECT_EQ(Settings::get("QADataUser", QString()), "");
    EXPECT_DOUBLE_EQ(Settings::getNumber("MainTop", 100), 100);
    EXPECT_FALSE(QFile::exists(AppPaths::settingsFile())) << "reading must not create the store";
}

TEST(Settings, ValuesRoundTripAsTextInTheSettingsGroup)
{
    test::ScopedTestRoot root;
    Settings::set("SampleSize", "125");
    Settings::set("Note", "a, b = c; [d]");
    Settings::set("SampleSize", "250");  // replaces
    EXPECT_EQ(Settings::get("SampleSize", 0), "250");
    EXPECT_EQ(Settings::get("Note", ""), "a, b = c; [d]");
    EXPECT_DOUBLE_EQ(Settings::getNumber("SampleSize", 0), 250);

    QFile file(AppPaths::settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("[Settings]")) << text.toStdString();
    EXPECT_TRUE(text.contains("SampleSize=250")) << text.toStdString();
}

TEST(Settings, HandEditedListValueReadsBackAsWrittenText)
{
    test::ScopedTestRoot root;
    QFile file(AppPaths::settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\nNote=a,b\n");
    file.close();
    EXPECT_EQ(Settings::get("Note", ""), "a,b");
}

struct NumberCase {
    const char* name;
    const char* stored;
    double expected;  // with default 7
};

class SettingsNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(SettingsNumber, NonNumbersFallBackToTheDefault)
{
    test::ScopedTestRoot root;
    Settings::set("Key", GetParam().stored);
    EXPECT_DOUBLE_EQ(Settings::getNumber("Key", 7), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsNumber,
                         ::testing::Values(NumberCase{"integer", "16170", 16170},
                                           NumberCase{"fraction", "1234.5", 1234.5},
                                           NumberCase{"negative", "-15", -15},
                                           NumberCase{"blanks", " 42 ", 42},
                                           NumberCase{"empty", "", 7},
                                           NumberCase{"word", "wide", 7},
                                           NumberCase{"trailing_garbage", "12px", 7},
                                           NumberCase{"overflow", "1e999", 7},
                                           NumberCase{"nan", "nan", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file whose read fails after it opened (/proc/self/mem gives
// EIO at offset 0) is never rewritten from what little was read: the change
// is refused in one line naming the cause, the file stays what it is.
TEST(Settings, FileThatCannotBeReadWholeIsNotRewritten)
{
    test::ScopedTestRoot root;
    test::ScriptedDialogs dialogs;
    ASSERT_TRUE(QDir().mkpath(AppPaths::configFolder()));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), AppPaths::settingsFile()));
    EXPECT_FALSE(Settings::set("SampleSize", "250"));
    EXPECT_FALSE(Settings::remove("SampleSize"));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const auto& shown : dialogs.shown) {
        EXPECT_EQ(shown.icon, MessageIcon::Warning);
        EXPECT_EQ(shown.text, QStringLiteral("The settings could not be saved: cannot read %1: Input/output error")
                                  .arg(AppPaths::settingsFile()));
    }
    EXPECT_EQ(QFile::symLinkTarget(AppPaths::settingsFile()), QStringLiteral("/proc/self/mem"));
    EXPECT_EQ(QDir(AppPaths::configFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(AppPaths::settingsFile()).fileName()});
}

}  // namespace
}  // namespace korvix
