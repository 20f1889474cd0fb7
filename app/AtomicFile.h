#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace korvix {

// Replaces a whole file so that readers, a crash or a full disk see either
// the old content or the new, never a part and never an empty file.
//
// The new content goes to a temporary file beside the target (a name unique
// to this process, ".<name>.<host>-<pid>-<random>.tmp"; those of ended
// processes of this host are removed at the next write there), every write and the flush are checked, the file is
// synced, renamed over the target and the folder synced. After any failure
// nothing is renamed, the temporary file is removed and the target is left
// byte for byte as it was. A target that is a symbolic link is replaced at
// the file it points to, so the link stays.
//
// Errors come back as one line naming the file and the system's reason,
// e.g. "Cannot write /home/u/.config/Korvix4100Tools/odbc.ini: No space left
// on device".
namespace AtomicFile {

enum class Access {
    Keep,     // the target's permissions, or the usual ones for a new file
    Private,  // read and write for the user only (0600)
};

// Writes `bytes` as the new content of `target`.
bool write(const QString& target, const QByteArray& bytes, QString* errorText = nullptr,
           Access access = Access::Keep);

// For writers that want a file name (QSettings): `produce` receives the
// path of the temporary file (it exists, empty) and writes the whole content
// there by name; it returns an empty text on success, else the reason, which
// becomes the error. An exception from it counts as a failure. Writes made
// by name are not seen here: a writer that does not check its own writes
// (libxlsxwriter, QPdfWriter) writes elsewhere and hands over checked bytes.
using Producer = std::function<QString(const QString& temporaryPath)>;
bool writeWith(const QString& target, const Producer& produce, QString* errorText = nullptr,
               Access access = Access::Keep);

// Test seam: while set (non-zero), every write fails with this errno at the
// point where the content reaches the disk, as a full disk (ENOSPC) or a
// failing device (EIO) would. 0 ends it.
void injectWriteErrorForTesting(int errorNumber);

}  // namespace AtomicFile

}  // namespace korvix
