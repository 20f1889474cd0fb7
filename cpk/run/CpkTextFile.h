#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvix {

// Reading a Cpk text file: comma-separated lines written on a station,
// usually in its Windows code page.
namespace CpkTextFile {

// UTF-8 (a leading byte-order mark dropped) when the bytes are valid UTF-8,
// otherwise Windows-1252, the code page of the stations.
QString decode(const QByteArray& bytes);

// The lines of `text`, each ended by CR LF, CR or LF. A last line without
// an ending counts when it is not empty; so does every empty line before
// the end ("a\r\n\r\n" has two lines, "a\r\n" one).
QStringList splitLines(const QString& text);

// The lines of the file; throws std::runtime_error naming the file when it
// cannot be read.
QStringList readLines(const QString& fileName);

}  // namespace CpkTextFile
}  // namespace korvix
