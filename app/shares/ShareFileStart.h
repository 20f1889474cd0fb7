#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvix {

// The first bytes of a file in a share's folder, read through GIO's own
// calls to the share's gvfs backend rather than through the folder's FUSE
// file system. Over the folder, every lookup, open, read and close is a
// request to gvfs's one FUSE process, which passes it on to the backend;
// here the same file costs one open and one read sent straight to the
// backend, from the calling thread, so that many stations' files are read
// side by side. A path outside any share is read by GIO as a local file.
struct ShareFileStart {
    QByteArray bytes;  // at most the bytes asked for, fewer when the file is shorter
    qint64 size = 0;   // the whole file's
};

// Reads the first `bytes` bytes of the file `path` (a path in a share's
// local folder); nullopt when there is no such file. Throws
// std::runtime_error naming the file for any other failure. Safe to call
// from several threads at once.
std::optional<ShareFileStart> ReadShareFileStart(const QString& path, qint64 bytes);

}  // namespace korvix
