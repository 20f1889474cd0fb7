#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvix {
namespace {

struct DisplayCase {
    const char* name;
    const char* display;  // DISPLAY, or nullptr for none
};

class NoDisplay : public testing::TestWithParam<DisplayCase> {};

// The window started where no display can be opened says so in one line and
// ends with the usage status, not with Qt's abort.
TEST_P(NoDisplay, TheWindowSaysItNeedsADisplayAndExitsWith2)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    if (GetParam().display)
        environment.insert(QStringLiteral("DISPLAY"), QLatin1String(GetParam().display));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());  // no Wayland socket in it
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVIX_EXECUTABLE), QStringList());
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("needs a display"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Reinstalling"))) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay,
                         testing::Values(DisplayCase{"NoneSet", nullptr},
                                         DisplayCase{"Unreachable", ":97"}),
                         [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
