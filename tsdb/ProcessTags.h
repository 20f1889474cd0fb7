#pragma once

#include "app/ProcessTag.h"

#include <QByteArray>

#include <limits>

// What the rewrite journal and the folder lock tell their own files by (the
// host and the process that made them, app/ProcessTag.h); and how they read
// a small file they hold open.
namespace korvix::tsdb {

using korvix::fileNameSafe;
using korvix::hostName;
using korvix::processHasEnded;
using korvix::processTag;

// What `fd` holds from its start, read in 1 KiB pieces without moving its
// offset, stopping once more than `stopAfter` bytes are read. `failed` when
// a read failed; `bytes` then holds what came before.
struct FileBytes {
    QByteArray bytes;
    bool failed = false;
};
FileBytes readFromStart(int fd, qsizetype stopAfter = std::numeric_limits<qsizetype>::max());

}  // namespace korvix::tsdb
