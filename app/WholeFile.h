#pragma once

#include <QByteArray>
#include <QString>

namespace korvix {

enum class WholeFileRead { Read, Missing, Failed };

// Reads all of `path` into `content`, checking every call: a file cut short
// by a failing device or share is Failed (with the system's reason in
// `error`), never a shorter content. Only a file that does not exist is
// Missing; any other failure to look at it (a share that went away, a
// folder in its place) is Failed.
WholeFileRead readWholeFile(const QString& path, QByteArray& content, QString& error);

}  // namespace korvix
