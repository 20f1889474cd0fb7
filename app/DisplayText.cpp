#include "app/DisplayText.h"

#include <QList>

#include <algorithm>

namespace korvix {
namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

void appendEscaped(QString& out, char32_t c)
{
    switch (c) {
    case '\n': out += QLatin1String("\\n"); return;
    case '\r': out += QLatin1String("\\r"); return;
    case '\t': out += QLatin1String("\\t"); return;
    default: out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')); return;
    }
}

}  // namespace

QString escapedName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const uint u : name.toUcs4()) {
        const char32_t c = u;
        if (isControl(c))
            appendEscaped(out, c);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool holdsControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); });
}

QString oneLine(const QString& message)
{
    QString out;
    out.reserve(message.size());
    const QString text = message.trimmed();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            while (i + 1 < text.size() && (text[i + 1] == QLatin1Char('\r') || text[i + 1] == QLatin1Char('\n')))
                ++i;
            out += QLatin1String("; ");
        } else if (isControl(c.unicode())) {
            appendEscaped(out, c.unicode());
        } else {
            out += c;
        }
    }
    return out;
}

QString withPosition(const QString& description, const QString& counted, qint64 counter)
{
    return QStringLiteral("%1; at %2 %3").arg(description, counted).arg(counter);
}

}  // namespace korvix
