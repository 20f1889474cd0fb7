/*
 * Mounts a share and then makes sure that its folder can really be read, all within one time
 * budget. mount gets its answer from mountVolume, calls the hook for a new mount, and polls the
 * folder through waitUntilReadable and answersReads with the time that is left. If that fails or
 * is cancelled, a mount made here is taken down again, while one that existed before is left
 * alone.
 */
#include "app/shares/ShareMount.h"

#include "app/shares/ShareService.h"

#include "app/EventPump.h"
#include "app/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace korvix::ShareMount {
namespace {

// For the unmount that cleans up after a failed mount; it has its own limit because the caller's
// deadline may be used up by then.
constexpr std::chrono::milliseconds kUnmountDeadline{10000};

// How long a share that was mounted already may take to answer: it needs
// no time to settle, so one whose station went down is refused soon.
constexpr qint64 kMountedShareBudgetMs = 3000;

MountedHook& mountedHook()
{
    static MountedHook hook;
    return hook;
}

}  // namespace

void setMountedHook(MountedHook hook)
{
    mountedHook() = std::move(hook);
}

bool answersReads(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return false;
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error and leaves errno alone at the end,
        // so it must be zero before each call to tell the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // An entry that is not there (a link whose target is gone, a file
        // removed meanwhile) says nothing about the share; an I/O error does.
        struct stat info;
        // With flags of 0 links are followed, so a dangling link gives ENOENT and is passed over.
        if (::fstatat(::dirfd(dir), name, &info, 0) != 0 && errno != ENOENT) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

Readiness waitUntilReadable(const QString& folder, std::chrono::milliseconds budget,
                            const std::function<bool()>& cancelRequested)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The folder is tried before the clock is looked at, so even a budget of 0 gets one
        // attempt.
        if (answersReads(folder))
            return Readiness::Readable;
        if (clock.elapsed() > budget.count())
            return Readiness::Unreadable;
        pumpEvents();
        if (cancelRequested && cancelRequested())
            return Readiness::Cancelled;
        // Pauses between attempts so that a folder failing at once is not asked in a tight loop.
        QThread::msleep(50);
    }
}

Credentials credentialsFor(const QString& password)
{
    Credentials credentials;
    credentials.user = Settings::get(QStringLiteral("ShareUser"), QString::fromLocal8Bit(g_get_user_name()));
    credentials.domain = Settings::get(QStringLiteral("ShareDomain"), QStringLiteral("WORKGROUP"));
    credentials.password = password;
    return credentials;
}

// The deadline covers mounting and waiting together. When the folder stays unreadable, the error
// tells of that; the outcome of the unmount that follows is not reported.
Result mount(const SharePath& share, const Credentials& credentials, std::chrono::milliseconds deadline,
             const std::function<bool()>& cancelRequested)
{
    QElapsedTimer clock;
    clock.start();
    const MountAnswer answer = mountVolume(share, credentials, deadline, cancelRequested);
    Result result;
    result.error = answer.error;
    if (!result.ok())
        return result;
    result.folder = answer.folder;
    result.mountedHere = !answer.mountedAlready;
    if (result.mountedHere && mountedHook())
        mountedHook()();
    // At least a second is left for the folder: of 30000 ms, a mount that took 12000 leaves 18000,
    // and one that took 29500 leaves 1000 rather than 500.
    qint64 left = std::max<qint64>(deadline.count() - clock.elapsed(), 1000);
    // The same 18000 ms shrink to 3000 for a share that was mounted before.
    if (answer.mountedAlready)
        left = std::min(left, kMountedShareBudgetMs);
    const Readiness ready = waitUntilReadable(result.folder, std::chrono::milliseconds(left), cancelRequested);
    // The folder remains set in the result even when an error is added here, so callers have to go
    // by ok().
    if (ready == Readiness::Cancelled)
        result.error = QStringLiteral("connecting was cancelled");
    else if (ready == Readiness::Unreadable)
        result.error = answer.mountedAlready
                           ? QStringLiteral("the share's folder %1 cannot be read: is the station switched on "
                                            "and connected?")
                                 .arg(result.folder)
                           : QStringLiteral("the share's folder %1 cannot be read").arg(result.folder);
    // A mount of ours that does not answer is not left behind.
    if (!result.ok() && result.mountedHere)
        unmount(share.uri(), kUnmountDeadline);
    return result;
}

QString unmount(const QString& uri, std::chrono::milliseconds deadline)
{
    return unmountVolume(uri, deadline);
}

}  // namespace korvix::ShareMount
