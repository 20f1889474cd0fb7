#include "cpk/grid/GridCell.h"

#include <algorithm>
#include <new>

namespace korvix {

static_assert(sizeof(GridCell) <= 56, "a grid's cells are laid out without padding");

GridCell::GridCell(const GridCell& other)
    : number(other.number), m_inline{}, backColor(other.backColor), foreColor(other.foreColor),
      alignment(other.alignment)
{
    copyTextFrom(other);
}

GridCell::GridCell(GridCell&& other) noexcept
    : number(other.number), m_inline{}, backColor(other.backColor), foreColor(other.foreColor),
      alignment(other.alignment)
{
    moveTextFrom(other);
}

GridCell& GridCell::operator=(const GridCell& other)
{
    if (this != &other) {
        releaseText();
        copyTextFrom(other);
        copyValuesFrom(other);
    }
    return *this;
}

GridCell& GridCell::operator=(GridCell&& other) noexcept
{
    if (this != &other) {
        releaseText();
        moveTextFrom(other);
        copyValuesFrom(other);
    }
    return *this;
}

void GridCell::copyValuesFrom(const GridCell& other)
{
    number = other.number;
    backColor = other.backColor;
    foreColor = other.foreColor;
    alignment = other.alignment;
}

void GridCell::moveTextFrom(GridCell& other) noexcept
{
    if (other.m_storage != Storage::Shared) {
        copyTextFrom(other);
        return;
    }
    new (&m_shared) QString(std::move(other.m_shared));
    m_storage = Storage::Shared;
    other.releaseText();
}

void GridCell::copyTextFrom(const GridCell& other)
{
    switch (other.m_storage) {
    case Storage::Shared:
        new (&m_shared) QString(other.m_shared);
        break;
    case Storage::MadeFromNumber:
        m_textOfNumber = other.m_textOfNumber;
        break;
    case Storage::Inline:
        std::copy_n(other.m_inline, other.m_inlineSize, m_inline);
        m_inlineSize = other.m_inlineSize;
        break;
    }
    m_storage = other.m_storage;
}

void GridCell::releaseText()
{
    if (m_storage == Storage::Shared)
        m_shared.~QString();
    m_storage = Storage::Inline;
    m_inlineSize = 0;
}

void GridCell::setText(const QString& text)
{
    releaseText();
    const bool fits = std::size_t(text.size()) <= kInlineCapacity
                      && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (!fits) {
        new (&m_shared) QString(text);
        m_storage = Storage::Shared;
        return;
    }
    char* p = m_inline;
    for (const QChar c : text)
        *p++ = char(c.unicode());
    m_inlineSize = std::uint8_t(text.size());
}

void GridCell::setLatin1(std::string_view text)
{
    if (text.size() > kInlineCapacity) {
        setText(QString::fromLatin1(text.data(), qsizetype(text.size())));
        return;
    }
    releaseText();
    std::copy(text.begin(), text.end(), m_inline);
    m_inlineSize = std::uint8_t(text.size());
}

void GridCell::setTextOfNumber(TextOfNumber textOf)
{
    releaseText();
    m_textOfNumber = textOf;
    m_storage = Storage::MadeFromNumber;
}

QString GridCell::text() const
{
    switch (m_storage) {
    case Storage::Shared:
        return m_shared;
    case Storage::MadeFromNumber:
        return m_textOfNumber(*number);
    case Storage::Inline:
        break;
    }
    return QString::fromLatin1(m_inline, m_inlineSize);
}

qsizetype GridCell::textSize() const
{
    switch (m_storage) {
    case Storage::Shared:
        return m_shared.size();
    case Storage::MadeFromNumber:
        return text().size();
    case Storage::Inline:
        break;
    }
    return m_inlineSize;
}

bool GridCell::textIsBlank() const
{
    if (m_storage != Storage::Inline)
        return QStringView(text()).trimmed().isEmpty();
    // QString::trimmed's white space among Latin-1: \t to \r, space, NEL, no-break space.
    return std::all_of(m_inline, m_inline + m_inlineSize,
                       [](char c) { return QChar(char16_t(std::uint8_t(c))).isSpace(); });
}

bool GridCell::textEquals(const QString& other) const
{
    if (m_storage != Storage::Inline)
        return text() == other;
    return other.size() == m_inlineSize
           && std::equal(m_inline, m_inline + m_inlineSize, other.begin(),
                         [](char a, QChar b) { return char16_t(std::uint8_t(a)) == b.unicode(); });
}

char* GridCell::writeUtf8(char* out) const
{
    if (m_storage != Storage::Inline) {
        const QByteArray utf8 = text().toUtf8();
        return std::copy(utf8.begin(), utf8.end(), out);
    }
    for (const char c : std::string_view(m_inline, m_inlineSize)) {
        const auto u = std::uint8_t(c);
        if (u < 0x80) {
            *out++ = c;
        } else {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

}  // namespace korvix
