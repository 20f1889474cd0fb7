#pragma once

#include <QString>
#include <optional>

namespace korvix {

// The tool's drive letters "J:", "L:" and "M:": links J, L and M in the
// folder drives/ of the tool's data folder, each pointing at the local
// folder of a station share, so "J:\Database\Log\" is drives/J/Database/Log/.
// Beside a link whose share the tool mounted itself lies .J.mount with the
// share's URI and folder, so that cancelling the drive unmounts only what
// the tool mounted. Links are replaced by renaming a new link over the old
// one, so another process sees either drive, never none.
namespace DriveLinks {

struct Drive {
    QString target;      // the share's local folder the link points at
    QString mountedUri;  // the share's URI when the tool mounted it, else empty
};

QString folder();                   // created on demand
QString linkPath(char letter);      // drives/J: the drive's root, as the tool's folders use it
std::optional<Drive> current(char letter);
// Points the letter at `target`; `mountedUri` says the tool mounted it.
// Throws std::runtime_error when the link cannot be made.
void replace(char letter, const QString& target, const QString& mountedUri);
// Removes the letter's link and marker; nothing when there is none.
void remove(char letter);
// Whether another letter than `except` points at `target`.
bool isTargetInUse(const QString& target, char except);
// The URI the tool mounted at `target` under any letter, else empty.
QString mountedUriOf(const QString& target);

}  // namespace DriveLinks
}  // namespace korvix
