// The settings and the data-source registry are rewritten under the config
// folder's lock; a failure's message is shown only once the lock is free, so
// no other run of the tool waits on an open box.
#include "app/AppPaths.h"
#include "app/DsnRegistry.h"
#include "app/Settings.h"

#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

namespace korvix {
namespace {

// Whether another holder could take the folder's lock now. flock locks
// belong to an open file, so a second open of the folder competes with the
// tool's own lock in this process too.
bool folderLockIsFree(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class LockProbingDialogs : public test::ScriptedDialogs {
public:
    MessageAnswer message(const QString& text, MessageIcon icon, MessageButtons buttons) override
    {
        lockFreeWhileShown.push_back(folderLockIsFree(AppPaths::configFolder()));
        return ScriptedDialogs::message(text, icon, buttons);
    }
    std::vector<bool> lockFreeWhileShown;
};

struct FailedUpdate {
    const char* name;
    std::function<QString()> blockedFile;  // made a folder: no user, root included, can write it
    std::function<bool()> update;
};

class ConfigFolderLock : public testing::TestWithParam<FailedUpdate> {};

TEST_P(ConfigFolderLock, TheFailureIsShownAfterTheLockIsReleased)
{
    test::ScopedTestRoot root;
    ASSERT_TRUE(QDir().mkpath(AppPaths::configFolder()));
    ASSERT_TRUE(folderLockIsFree(AppPaths::configFolder()));
    ASSERT_TRUE(QDir().mkpath(GetParam().blockedFile()));
    LockProbingDialogs dialogs;
    EXPECT_FALSE(GetParam().update());
    ASSERT_EQ(dialogs.lockFreeWhileShown.size(), 1u) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogs.lockFreeWhileShown[0]) << "shown under the lock: " << dialogs.shown[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFolderLock,
    testing::Values(
        FailedUpdate{"Settings", [] { return AppPaths::settingsFile(); },
                     [] { return Settings::set(QStringLiteral("Cpk/Limit"), QStringLiteral("1.33")); }},
        FailedUpdate{"ParadoxSource", [] { return AppPaths::registryFile(); },
                     [] { return RegisterParadoxDsn(QStringLiteral("KorvixData"), QStringLiteral("/logs/"), QString()); }},
        FailedUpdate{"AccessSource", [] { return AppPaths::registryFile(); },
                     [] { return RegisterAccessDsn(QStringLiteral("QAData"), QStringLiteral("/data/QAData.db"), QString()); }}),
    [](const testing::TestParamInfo<FailedUpdate>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
