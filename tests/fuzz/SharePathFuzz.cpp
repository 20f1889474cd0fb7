// Share paths as typed and station addresses: any text is a share path or a
// one-line refusal, and what is accepted reads back as itself.
#include "FuzzScratch.h"

#include "app/shares/SharePath.h"

#include <cstdio>
#include <cstdlib>

using namespace korvix;

namespace {

void requireSame(const SharePath& a, const std::optional<SharePath>& b, const char* what)
{
    if (b && b->host == a.host && b->port == a.port && b->share == a.share)
        return;
    std::fprintf(stderr, "%s does not read back as the same share\n", what);
    std::abort();
}

void check(const std::optional<SharePath>& path, const QString& why)
{
    if (!path) {
        fuzz::requireOneLine("the refusal of a share path", why);
        return;
    }
    requireSame(*path, SharePath::parse(path->displayText()), "the display text");
    requireSame(*path, SharePath::forStation(path->address(), path->share), "the address");
    if (path->uri().isEmpty()) {
        std::fprintf(stderr, "an accepted share has no URI\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const auto parsed = SharePath::parse(text, &why);
    check(parsed, why);
    SharePath::looksLikeSharePath(text);
    // The same text as an address and a share name, parted at the first "/".
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    why.clear();
    check(SharePath::forStation(text.left(slash), slash < 0 ? QStringLiteral("TPSDB") : text.mid(slash + 1), &why),
          why);
    return 0;
}
