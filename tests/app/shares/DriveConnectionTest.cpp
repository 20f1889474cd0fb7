#include "TestRoot.h"
#include "app/AppPaths.h"
#include "app/shares/DriveConnection.h"
#include "app/shares/DriveLinks.h"
#include "app/Settings.h"
#include "app/shares/ShareRoots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace korvix {
namespace {

// Shares the system mounted, as plain folders below a ShareRoots root.
class SystemShares : public testing::Test {
protected:
    void SetUp() override
    {
        rootA = root.makeFolder(QStringLiteral("mnt/a"));
        rootB = root.makeFolder(QStringLiteral("mnt/b"));
        first = root.makeFolder(QStringLiteral("mnt/b/ATS-01/ventrelo"));
        second = root.makeFolder(QStringLiteral("mnt/a/10.0.0.7/Ventrelo"));
        Settings::set(QStringLiteral("ShareRoots"), rootA + QLatin1Char(':') + rootB);
    }

    SharePath share(const char* text)
    {
        const auto path = SharePath::parse(QString::fromLatin1(text));
        EXPECT_TRUE(path);
        return *path;
    }

    // A password is never needed for a share the system mounted.
    static QString noPassword()
    {
        ADD_FAILURE() << "a password was asked for";
        return QString();
    }

    test::ScopedTestRoot root;
    QString rootA, rootB, first, second;
};

TEST_F(SystemShares, FoundBelowAnyRootWithoutRegardToCase)
{
    EXPECT_EQ(ShareRoots::roots(), (QStringList{rootA, rootB}));
    EXPECT_EQ(ShareRoots::find(share(R"(\\ats-01\Ventrelo)"), ShareRoots::roots()), first);
    EXPECT_EQ(ShareRoots::find(share("//10.0.0.7/VENTRELO"), ShareRoots::roots()), second);
    EXPECT_TRUE(ShareRoots::find(share("//ats-02/Ventrelo"), ShareRoots::roots()).isEmpty());
    // A file where the share's folder would be is no share.
    QFile file(root.makeFolder(QStringLiteral("mnt/a/ats-03")) + QStringLiteral("/Ventrelo"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(ShareRoots::find(share("//ats-03/Ventrelo"), ShareRoots::roots()).isEmpty());
}

TEST_F(SystemShares, DriveLinkReachesTheShareAndIsReplacedByTheNext)
{
    QFile marker(first + QStringLiteral("/marker.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    auto outcome = DriveConnection::connect('J', share(R"(\\ats-01\Ventrelo)"), noPassword);
    ASSERT_TRUE(outcome.ok()) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.folder, QDir(AppPaths::dataFolder()).filePath(QStringLiteral("drives/J")));
    EXPECT_TRUE(QFileInfo::exists(outcome.folder + QStringLiteral("/marker.txt")));
    EXPECT_EQ(DriveConnection::targetOf('J'), first);
    EXPECT_TRUE(DriveLinks::current('J')->mountedUri.isEmpty());  // the system's mount, not ours

    outcome = DriveConnection::connect('J', share("//10.0.0.7/Ventrelo"), noPassword);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(DriveConnection::targetOf('J'), second);
    EXPECT_FALSE(QFileInfo::exists(outcome.folder + QStringLiteral("/marker.txt")));
    EXPECT_TRUE(QFileInfo::exists(first + QStringLiteral("/marker.txt")));  // the share itself is untouched
    // No temporary link is left beside the drive.
    EXPECT_EQ(QDir(DriveLinks::folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("J")});
}

TEST_F(SystemShares, FailedConnectionLeavesTheDriveAsItWas)
{
    ASSERT_TRUE(DriveConnection::connect('J', share("//10.0.0.7/Ventrelo"), noPassword).ok());
    // Nothing listens on port 1 of this machine: GIO fails at once.
    const auto outcome = DriveConnection::connect('J', share("//127.0.0.1:1/Ventrelo"), [] { return QString(); },
                                                  std::chrono::milliseconds(5000));
    EXPECT_FALSE(outcome.ok());
    EXPECT_FALSE(outcome.reason.isEmpty());
    EXPECT_EQ(DriveConnection::targetOf('J'), second);
}

TEST_F(SystemShares, CancelRemovesOnlyThatLetter)
{
    ASSERT_TRUE(DriveConnection::connect('J', share("//10.0.0.7/Ventrelo"), noPassword).ok());
    ASSERT_TRUE(DriveConnection::connect('M', share("//10.0.0.7/Ventrelo"), noPassword).ok());
    DriveConnection::cancel('J');
    EXPECT_TRUE(DriveConnection::targetOf('J').isEmpty());
    EXPECT_FALSE(QFileInfo(DriveLinks::linkPath('J')).isSymLink());
    EXPECT_EQ(DriveConnection::targetOf('M'), second);
    EXPECT_TRUE(QFileInfo::exists(second));
    DriveConnection::cancel('J');  // a drive that is not connected: nothing happens
}

}  // namespace
}  // namespace korvix
