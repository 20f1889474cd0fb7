#include "app/shares/DriveConnection.h"

#include "app/shares/DriveLinks.h"
#include "app/shares/ShareMount.h"
#include "app/shares/ShareRoots.h"

#include <exception>

namespace korvix::DriveConnection {
namespace {

constexpr std::chrono::milliseconds kUnmountDeadline{10000};

// Unmounts the share the letter held before, when the tool mounted it and
// nothing points into it any more.
void release(const std::optional<DriveLinks::Drive>& previous, char letter)
{
    if (!previous || previous->mountedUri.isEmpty())
        return;
    if (DriveLinks::isTargetInUse(previous->target, letter))
        return;
    const auto now = DriveLinks::current(letter);
    if (now && now->target == previous->target)
        return;
    ShareMount::unmount(previous->mountedUri, kUnmountDeadline);
}

}  // namespace

Outcome connect(char letter, const SharePath& share, const std::function<QString()>& password,
                std::chrono::milliseconds deadline,
                const std::function<bool()>& cancelRequested)
{
    Outcome outcome;
    const auto previous = DriveLinks::current(letter);
    QString folder = ShareRoots::find(share, ShareRoots::roots());
    QString mountedUri;
    if (folder.isEmpty()) {
        const ShareMount::Result mounted =
            ShareMount::mount(share, ShareMount::credentialsFor(password ? password() : QString()), deadline,
                              cancelRequested);
        if (!mounted.ok()) {
            outcome.reason = mounted.error;
            return outcome;
        }
        folder = mounted.folder;
        // A mount the tool made earlier, under this or another letter, stays the tool's.
        mountedUri = mounted.mountedHere ? share.uri() : DriveLinks::mountedUriOf(folder);
    }
    try {
        DriveLinks::replace(letter, folder, mountedUri);
    } catch (const std::exception& e) {
        outcome.reason = QString::fromLocal8Bit(e.what());
        if (mountedUri == share.uri() && !DriveLinks::isTargetInUse(folder, letter))
            ShareMount::unmount(mountedUri, kUnmountDeadline);
        return outcome;
    }
    release(previous, letter);
    outcome.folder = DriveLinks::linkPath(letter);
    return outcome;
}

void cancel(char letter)
{
    const auto previous = DriveLinks::current(letter);
    DriveLinks::remove(letter);
    release(previous, letter);
}

QString targetOf(char letter)
{
    const auto drive = DriveLinks::current(letter);
    return drive ? drive->target : QString();
}

}  // namespace korvix::DriveConnection
