#pragma once

#include "app/shares/SharePath.h"

#include <QString>
#include <chrono>
#include <functional>

namespace korvix {

// Mounting station shares the Linux desktop way, through GIO and gvfs. The
// calls wait for the answer on a private GLib context and keep the user
// interface going meanwhile (pumpEvents); they never wait longer than
// their deadline.
namespace ShareMount {

struct Credentials {
    QString user;      // the setting ShareUser, by default the login name
    QString domain;    // the setting ShareDomain, by default "WORKGROUP"
    QString password;  // never saved by gvfs
};

struct Result {
    QString folder;            // the share's local folder, as GIO gives it
    bool mountedHere = false;  // false when the share was mounted already
    QString error;             // why it failed, in words for the user; empty on success
    bool ok() const { return error.isEmpty(); }
};

// The user name and domain from the settings, with `password`.
Credentials credentialsFor(const QString& password);

// Mounts `share` (or finds it mounted) and waits until its folder answers
// (a share mounted already gets a few seconds, not the whole deadline); a
// mount made here whose folder does not answer is unmounted again.
// `cancelRequested` is asked while waiting; true gives up.
Result mount(const SharePath& share, const Credentials& credentials, std::chrono::milliseconds deadline,
             const std::function<bool()>& cancelRequested = {});
// For tests: called when a mount made here has succeeded, before its folder
// is waited for (a station can then be switched off in between).
using MountedHook = std::function<void()>;
void setMountedHook(MountedHook hook);

// Whether `folder` can be listed and every entry of it looked up. A share
// mounted again shortly after an unmount opens at once but answers its
// first listings and lookups with I/O errors for about a second, so opening
// the folder alone proves nothing. An entry that is not there (a dangling
// link) does not count against it.
bool answersReads(const QString& folder);

enum class Readiness { Readable, Unreadable, Cancelled };
// Waits up to `budget` until the folder answers reads; `cancelRequested`
// (Esc) is asked between attempts.
Readiness waitUntilReadable(const QString& folder, std::chrono::milliseconds budget,
                            const std::function<bool()>& cancelRequested = {});

// Unmounts the mount that holds `uri`; the reason when that failed, else empty.
QString unmount(const QString& uri, std::chrono::milliseconds deadline);

}  // namespace ShareMount
}  // namespace korvix
