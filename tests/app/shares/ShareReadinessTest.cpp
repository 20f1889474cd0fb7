// When a share's folder counts as ready, checked on local folders: what a
// dangling link or a missing folder means, and Esc while waiting.
#include "app/shares/ShareMount.h"

#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace korvix {
namespace {

struct FolderCase {
    const char* name;
    std::function<QString(const QString& base)> make;  // the folder to check
    bool ready;
};

class ShareReadiness : public testing::TestWithParam<FolderCase> {};

TEST_P(ShareReadiness, AFolderAnswersWhenItsEntriesCanBeLookedUp)
{
    test::ScopedTestRoot root;
    const QString folder = GetParam().make(root.makeFolder(QStringLiteral("share")));
    EXPECT_EQ(ShareMount::answersReads(folder), GetParam().ready) << folder.toStdString();
}

QString withEntries(const QString& base)
{
    QFile file(base + QStringLiteral("/Database.txt"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(QDir().mkpath(base + QStringLiteral("/Database/Log")));
    return base;
}

QString withDanglingLink(const QString& base)
{
    withEntries(base);
    EXPECT_EQ(::symlink("/nonexistent/target", QFile::encodeName(base + QStringLiteral("/old station")).constData()), 0);
    return base;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareReadiness,
    testing::Values(FolderCase{"Empty", [](const QString& base) { return base; }, true},
                    FolderCase{"FilesAndFolders", withEntries, true},
                    FolderCase{"OneDanglingLinkAtTheRoot", withDanglingLink, true},
                    FolderCase{"Missing", [](const QString& base) { return base + QStringLiteral("/gone"); }, false},
                    FolderCase{"AFileNotAFolder",
                               [](const QString& base) { return withEntries(base) + QStringLiteral("/Database.txt"); },
                               false}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// Esc while the folder does not answer ends the wait at the next attempt,
// long before its budget.
TEST(ShareReadinessWait, EscEndsTheWait)
{
    test::ScopedTestRoot root;
    int asks = 0;
    const auto ready = ShareMount::waitUntilReadable(root.path() + QStringLiteral("/not-mounted"), std::chrono::minutes(2),
                                                     [&asks] { return ++asks == 3; });
    EXPECT_EQ(ready, ShareMount::Readiness::Cancelled);
    EXPECT_EQ(asks, 3);
}

}  // namespace
}  // namespace korvix
