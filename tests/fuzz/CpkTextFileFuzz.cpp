// The Cpk text file: any bytes decode, and split into lines that hold no
// line ending and together hold the whole text.
#include "cpk/run/CpkTextFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = CpkTextFile::decode(bytes);
    const QStringList lines = CpkTextFile::splitLines(text);
    qsizetype kept = 0;
    for (const QString& line : lines) {
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
            std::fprintf(stderr, "a line holds a line ending\n");
            std::abort();
        }
        kept += line.size();
    }
    qsizetype endings = 0;
    for (const QChar c : text)
        endings += (c == QLatin1Char('\r') || c == QLatin1Char('\n')) ? 1 : 0;
    if (kept + endings != text.size()) {
        std::fprintf(stderr, "the lines hold %lld of %lld characters\n", static_cast<long long>(kept + endings),
                     static_cast<long long>(text.size()));
        std::abort();
    }
    return 0;
}
