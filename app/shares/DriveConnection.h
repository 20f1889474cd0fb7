#pragma once

#include "app/shares/SharePath.h"

#include <QString>
#include <chrono>
#include <functional>

namespace korvix {

// Connecting a station share as one of the tool's drive letters (see
// DriveLinks): a share the system has mounted under ShareRoots is used as it
// is, any other is mounted through GIO.
namespace DriveConnection {

// How long connecting a share may take before the tool gives up.
inline constexpr std::chrono::milliseconds kDeadline{20000};

struct Outcome {
    QString folder;  // the drive's root (drives/J), empty on failure
    QString reason;  // why it failed, in words for the user
    bool ok() const { return reason.isEmpty(); }
};

// Connects `letter` to `share`. Only a share that answered replaces the
// letter's old one (unmounted when the tool had mounted it and no other
// letter uses it); on failure the letter and every mount stay as they were.
// `password` is asked only when the share has to be mounted.
Outcome connect(char letter, const SharePath& share, const std::function<QString()>& password,
                std::chrono::milliseconds deadline = kDeadline, const std::function<bool()>& cancelRequested = {});

// Cancels the letter: removes its link and unmounts its share when the tool
// mounted it and no other letter uses it. Failures are ignored.
void cancel(char letter);

// The folder the letter points at now; empty when it is not connected.
QString targetOf(char letter);

}  // namespace DriveConnection
}  // namespace korvix
