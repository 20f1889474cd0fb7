#pragma once

#include <QByteArray>
#include <QString>

#include <limits>

namespace korvix {

// What `fd` holds from its start, read in 1 KiB pieces without moving its
// offset, stopping once more than `stopAfter` bytes are read. `failed`, with
// the errno value in `error`, when a read failed; `bytes` then holds what
// came before.
struct FileBytes {
    QByteArray bytes;
    bool failed = false;
    int error = 0;
};
FileBytes readFromStart(int fd, qsizetype stopAfter = std::numeric_limits<qsizetype>::max());

enum class WholeFileRead { Read, Missing, Failed };

// Reads all of `path` into `content`, checking every call: a file cut short
// by a failing device or share is Failed (with the system's reason in
// `error`), never a shorter content. Only a file that does not exist is
// Missing; any other failure to look at it (a share that went away, a
// folder in its place) is Failed.
WholeFileRead readWholeFile(const QString& path, QByteArray& content, QString& error);

}  // namespace korvix
