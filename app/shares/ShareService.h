#pragma once

#include "app/shares/ShareFileStart.h"
#include "app/shares/ShareMount.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace korvix {

// What the shares ask of GIO and gvfs (GioShareService.h), installed by
// whoever wires the process. GIO is loaded only by a run that reaches a
// station share: the program installs a service that loads the module
// holding the real one on its first call.
struct MountAnswer {
    QString folder;               // the share's local folder, as GIO gives it
    bool mountedAlready = false;  // GIO found it mounted
    QString error;                // why it failed, in words for the user; empty on success
};
struct ShareService {
    // Mounts `share` (or finds it mounted), waiting up to `deadline`.
    MountAnswer (*mount)(const SharePath& share, const ShareMount::Credentials& credentials,
                         std::chrono::milliseconds deadline, const std::function<bool()>& cancelRequested);
    // Unmounts the mount that holds `uri`; the reason when that failed.
    QString (*unmount)(const QString& uri, std::chrono::milliseconds deadline);
    // As ReadShareFileStart of ShareFileStart.h.
    std::optional<ShareFileStart> (*readFileStart)(const QString& path, qint64 bytes);
};
void setShareService(const ShareService* service);
const ShareService* shareService();

// The installed service's calls; without one a mount or unmount gives the
// reason, a read throws std::runtime_error with it.
MountAnswer mountVolume(const SharePath& share, const ShareMount::Credentials& credentials,
                        std::chrono::milliseconds deadline, const std::function<bool()>& cancelRequested);
QString unmountVolume(const QString& uri, std::chrono::milliseconds deadline);

}  // namespace korvix
