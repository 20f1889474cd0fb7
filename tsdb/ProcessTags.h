#pragma once

#include <QByteArray>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

// What the rewrite journal and the folder lock tell their own files by: the
// host and the process that made them; and how they read a small file they
// hold open.
namespace korvix::tsdb {

// This machine's host name as the system gives it; none when it cannot be had.
std::optional<std::string> hostName();

// `text` with every character but an ASCII letter, a digit and '-' made '_',
// so that it can stand in a file name.
std::string fileNameSafe(std::string_view text);

// "<host>-<pid>": the host name made safe for a file name and the process
// number; unique to this process, so that two processes never share a
// temporary file even where no lock can be had. Made once per process, a
// forked child included.
const std::string& processTag();

// Whether the process `pid` of this host is known to have ended (it does
// not exist); false for a pid that is not positive.
bool processHasEnded(long pid);

// What `fd` holds from its start, read in 1 KiB pieces without moving its
// offset, stopping once more than `stopAfter` bytes are read. `failed` when
// a read failed; `bytes` then holds what came before.
struct FileBytes {
    QByteArray bytes;
    bool failed = false;
};
FileBytes readFromStart(int fd, qsizetype stopAfter = std::numeric_limits<qsizetype>::max());

}  // namespace korvix::tsdb
