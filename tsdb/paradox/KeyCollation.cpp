/*
 * Orders two encoded keys field by field and refuses to answer where the order of text is not
 * certain. The constructor records each field's storage size once and turns the driver into a
 * mode; a comparison then walks both keys at the same offsets. The first field that differs
 * decides, by raw bytes for non-Alpha fields and by the mode's rule for Alpha ones. Because a
 * refusal is a ParadoxError, code that sorts or searches with this must expect a comparison to
 * throw.
 */
#include "tsdb/paradox/KeyCollation.h"

#include "tsdb/paradox/FieldCodec.h"

#include <cstring>
#include <iomanip>
#include <sstream>

namespace korvix::px {

namespace {

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool isUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
bool isLetter(std::uint8_t c) { return isUpper(c) || isLower(c); }
// End of the text (NUL padding) or a space: before every letter and digit.
bool isLow(std::uint8_t c) { return c == 0 || c == ' '; }

// Whether a dictionary order surely agrees with the code order for this pair.
bool dictionaryAgrees(std::uint8_t x, std::uint8_t y)
{
    if (x == 0 || y == 0)
        return true;  // one text is a prefix of the other
    // Letters of mixed case do not pass: code order puts "B" (0x42) before "a" (0x61), and a
    // dictionary order may not.
    if ((isDigit(x) && isDigit(y)) || (isUpper(x) && isUpper(y)) || (isLower(x) && isLower(y)))
        return true;
    if ((isDigit(x) && isLetter(y)) || (isLetter(x) && isDigit(y)))
        return true;
    return (isLow(x) && (isDigit(y) || isLetter(y))) || (isLow(y) && (isDigit(x) || isLetter(x)));
}

std::string showChar(std::uint8_t c)
{
    std::ostringstream s;
    if (c >= 0x20 && c < 0x7F)
        s << '"' << char(c) << '"';
    else
        s << "0x" << std::hex << std::setw(2) << std::setfill('0') << int(c);
    return s.str();
}

}  // namespace

KeyCollation::KeyCollation(std::vector<Field> keyFields, std::string driver, int sortOrder)
    : m_fields(std::move(keyFields)), m_driver(std::move(driver))
{
    for (const Field& f : m_fields) {
        const int size = FieldCodec::storageSize(f);
        m_sizes.push_back(size);
        m_keySize += size;
        m_hasAlpha = m_hasAlpha || f.type == FieldType::Alpha;
    }
    if (m_driver.empty() && sortOrder == 0)
        m_driver = "ascii";  // 3.x: sort-order code 0
    // The made-up text, such as "sort order 0xb7" for code 183, matches neither driver tested
    // below, so the mode stays Unsupported and the text only identifies the driver in messages.
    if (m_driver.empty()) {
        std::ostringstream s;
        if (sortOrder < 0)
            s << "(none)";
        else
            s << "sort order 0x" << std::hex << sortOrder;
        m_driver = s.str();
    }
    if (m_driver == "ascii")
        m_mode = Mode::CodeOrder;
    else if (m_driver == "ANSII850")
        m_mode = Mode::Dictionary;
}

int KeyCollation::compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const
{
    if (static_cast<int>(a.size()) < m_keySize || static_cast<int>(b.size()) < m_keySize)
        throw ParadoxError("key comparison: key too short");
    int offset = 0;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const int size = m_sizes[i];
        const std::uint8_t* pa = a.data() + offset;
        const std::uint8_t* pb = b.data() + offset;
        offset += size;
        const int c = m_fields[i].type == FieldType::Alpha ? compareAlpha(pa, pb, size)
                                                           : std::memcmp(pa, pb, size);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

int KeyCollation::compareAlpha(const std::uint8_t* a, const std::uint8_t* b, int size) const
{
    int i = 0;
    while (i < size && a[i] == b[i])
        ++i;
    // Equal texts return before the mode is looked at, so identical Alpha fields compare as equal
    // even under an unsupported driver.
    if (i == size)
        return 0;
    const std::uint8_t x = a[i];
    const std::uint8_t y = b[i];
    if (m_mode == Mode::Unsupported)
        throw ParadoxError("Alpha keys cannot be ordered under the language driver \"" + m_driver
                           + "\": its collation is not supported");
    // Only the first differing pair of bytes is judged. For "Ab" against "AC" that is 0x62 against
    // 0x43: CodeOrder puts "AC" first, Dictionary throws.
    const bool known = m_mode == Mode::CodeOrder ? (x < 0x80 && y < 0x80) : dictionaryAgrees(x, y);
    if (!known)
        throw ParadoxError("Alpha keys differing in " + showChar(x) + " and " + showChar(y)
                           + " cannot be ordered for certain under the language driver \""
                           + m_driver + "\"");
    return x < y ? -1 : 1;
}

}  // namespace korvix::px
