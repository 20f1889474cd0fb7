/*
 * Helpers for fuzz targets that turn a broken expectation into an abort, which the fuzzer records
 * as a crash.
 */
#include "FuzzScratch.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace korvix::fuzz {

QString writeScratchFile(const char* suffix, const std::uint8_t* data, std::size_t size)
{
    const QString path = QDir::tempPath() + QStringLiteral("/korvix-fuzz-%1%2").arg(::getpid()).arg(QLatin1String(suffix));
    const QByteArray name = QFile::encodeName(path);
    std::FILE* f = std::fopen(name.constData(), "wb");
    const bool written = f && (size == 0 || std::fwrite(data, 1, size, f) == size);
    // The order matters: a null file is never passed to fclose, and an open one is closed even
    // after a short write. Buffered data may fail only at the close.
    if (!f || std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "cannot write the scratch file %s\n", name.constData());
        std::abort();
    }
    return path;
}

void requireOneLine(const char* what, const QString& message)
{
    // Whitespace alone counts as empty, and even a trailing line ending is refused.
    if (!message.trimmed().isEmpty() && !message.contains(QLatin1Char('\n')) && !message.contains(QLatin1Char('\r')))
        return;
    std::fprintf(stderr, "%s is not one line: \"%s\"\n", what, message.toLocal8Bit().constData());
    std::abort();
}

}  // namespace korvix::fuzz
