/*
 * Converts single fields between the bytes of a Paradox record and Value, in both directions. A
 * codec is made for one code page and shares that page's conversion tables with other codecs
 * through a cache. decode() and encode() check the size, deal with Null, which is stored as a
 * blank field, and then go by field type to the helpers for integers, doubles, BCD or text.
 * writeBackOf() and writesBack() tell whether encoding a decoded field would reproduce its bytes,
 * so they must be kept in step with those two. Failures are thrown as ParadoxError.
 */
#include "tsdb/paradox/FieldCodec.h"

#include "tsdb/paradox/CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace korvix::px {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Day numbers start at 1, so a timestamp, counted in milliseconds from day 0, must stay below
// (kLastDay + 1) * kMsPerDay.
constexpr std::int64_t kLastDay = 3'652'059;  // 9999-12-31

// Writes the shortest form and checks nothing. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Next code point of `s` from `i`, advancing `i`; throws on malformed input
// (overlong forms and surrogates included).
char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    auto bad = [] { return ParadoxError("the text is not valid UTF-8"); };
    // Reads without a bounds check, so the caller must make sure that `i` is below the size.
    const auto b0 = static_cast<std::uint8_t>(s[i++]);
    if (b0 < 0x80)
        return b0;
    int extra = 0;
    char32_t c = 0;
    // The smallest code point that needs a sequence of this length. It exposes overlong forms: C0
    // 80 yields 0, which is below 0x80.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; c = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; c = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; c = b0 & 0x07; min = 0x10000; }
    else throw bad();
    // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
    // 0x20AC.
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size())
            throw bad();
        const auto b = static_cast<std::uint8_t>(s[i++]);
        if ((b & 0xC0) != 0x80)
            throw bad();
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        throw bad();
    return c;
}

std::string describeChar(char32_t c)
{
    std::string s = "'";
    appendUtf8(s, c);
    // The longest result, for U+10FFFF, takes 13 bytes with its terminator.
    char hex[16];
    std::snprintf(hex, sizeof hex, "' (U+%04X)", unsigned(c));
    return s + hex;
}

std::string fieldPrefix(const Field& f)
{
    return "field \"" + f.name + "\": ";
}

Value makeValue(Value::Kind kind, std::int64_t integer)
{
    Value v;
    v.kind = kind;
    v.integer = integer;
    return v;
}

Value makeReal(Value::Kind kind, double real)
{
    Value v;
    v.kind = kind;
    v.real = real;
    return v;
}

// A whole number from any numeric kind; throws when the value has a fraction
// or is outside [lo, hi].
std::int64_t wholeNumber(const Field& f, const Value& v, std::int64_t lo, std::int64_t hi)
{
    std::int64_t n = 0;
    switch (v.kind) {
    case Value::Kind::Integer:
    case Value::Kind::Logical:
    case Value::Kind::Date:
    case Value::Kind::Time:
        n = v.integer;
        break;
    case Value::Kind::Real:
    case Value::Kind::Timestamp:
        // Below 9.0e15 a double still holds every whole number exactly and the cast cannot
        // overflow. 2.0 passes, 2.5 is refused rather than rounded.
        if (!std::isfinite(v.real) || std::floor(v.real) != v.real || std::fabs(v.real) > 9.0e15)
            throw ParadoxError(fieldPrefix(f) + "needs a whole number, not " + std::to_string(v.real));
        n = static_cast<std::int64_t>(v.real);
        break;
    default:
        throw ParadoxError(fieldPrefix(f) + "needs a number, not text or bytes");
    }
    // The callers narrow the result to 16 or 32 bits without a further check, so the limits they
    // pass must lie within that type.
    if (n < lo || n > hi)
        throw ParadoxError(fieldPrefix(f) + "the value " + std::to_string(n) + " is outside "
                           + std::to_string(lo) + ".." + std::to_string(hi));
    return n;
}

double realNumber(const Field& f, const Value& v)
{
    double d = 0;
    switch (v.kind) {
    case Value::Kind::Real:
    case Value::Kind::Timestamp:
        d = v.real;
        break;
    case Value::Kind::Integer:
    case Value::Kind::Logical:
    case Value::Kind::Date:
    case Value::Kind::Time:
        d = static_cast<double>(v.integer);
        break;
    default:
        throw ParadoxError(fieldPrefix(f) + "needs a number, not text or bytes");
    }
    // Infinities and NaN are refused for every field type that stores a real number; writesBack()
    // counts on this for Number and Currency.
    if (!std::isfinite(d))
        throw ParadoxError(fieldPrefix(f) + "cannot store an infinite or undefined number");
    return d;
}

}  // namespace

namespace {

// Byte -> code point through iconv; 0 where the code page leaves the byte undefined.
std::array<char32_t, 256> tableFromIconv(iconv_t cd)
{
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        // Puts the converter back into its initial state, so that a byte that failed or was left
        // incomplete cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(b);
        char* inp = &in;
        std::size_t inLeft = 1;
        std::uint8_t outBuf[8] = {};
        char* outp = reinterpret_cast<char*>(outBuf);
        std::size_t outLeft = sizeof outBuf;
        const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Accepts a byte only if it was consumed and gave exactly one code point, which is four
        // bytes of UTF-32. Any other outcome leaves the entry 0, undefined.
        if (r != std::size_t(-1) && inLeft == 0 && outLeft == 4)
            table[std::size_t(b)] = char32_t(outBuf[0]) | char32_t(outBuf[1]) << 8
                                    | char32_t(outBuf[2]) << 16 | char32_t(outBuf[3]) << 24;
    }
    return table;
}

std::shared_ptr<const FieldCodec::CodePageTables> buildTables(int codePage)
{
    auto t = std::make_shared<FieldCodec::CodePageTables>();
    t->singleByte = true;
    if (const auto* builtIn = codepages::builtInTable(codePage)) {
        t->toUnicode = *builtIn;
    } else {
        t->iconvName = codepages::iconvName(codePage);
        // Naming the byte order keeps iconv from putting a byte order mark before the character,
        // which would upset the length test in tableFromIconv().
        iconv_t cd = iconv_open("UTF-32LE", t->iconvName.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw ParadoxError(codepages::describe(codePage) + " is not supported");
        // For a multi-byte page the converter was opened just to find out whether iconv knows it.
        // The byte tables stay unused, and text is converted string by string through iconvName.
        if (codepages::isMultiByte(codePage)) {
            iconv_close(cd);
            t->singleByte = false;
            return t;
        }
        t->toUnicode = tableFromIconv(cd);
        iconv_close(cd);
    }
    // emplace() keeps the first entry, so when two bytes stand for one character the lower byte is
    // the one written. Byte 0 is let in explicitly, because its code point 0 otherwise means
    // undefined.
    for (int b = 0; b < 256; ++b)
        if (t->toUnicode[std::size_t(b)] != 0 || b == 0)
            t->fromUnicode.emplace(t->toUnicode[std::size_t(b)], static_cast<std::uint8_t>(b));
    // Bytes the code page leaves undefined map to the C1/Latin-1 code point of
    // the same number, as Windows does, so that they survive a round trip.
    // Where that code point is another byte's character (Roman-8's 0xFF is
    // undefined, its y-diaeresis is 0xEF) the byte reads as U+FFFD instead, so
    // that no character reads back from two bytes.
    for (int b = 1; b < 256; ++b) {
        char32_t& c = t->toUnicode[std::size_t(b)];
        if (c != 0)
            continue;
        // This has to come after the loop above, so that real characters have claimed their code
        // points first. `second` is false when the code point was already taken.
        if (t->fromUnicode.emplace(char32_t(b), static_cast<std::uint8_t>(b)).second)
            c = char32_t(b);
        else
            c = 0xFFFD;
    }
    // True when the byte's character is written back as that same byte. It is false for the higher
    // of two bytes with one character, and for Roman-8's 0xFF, which reads as U+FFFD.
    for (int b = 0; b < 256; ++b) {
        const auto found = t->fromUnicode.find(t->toUnicode[std::size_t(b)]);
        t->roundTrips[std::size_t(b)] = found != t->fromUnicode.end() && found->second == b;
    }
    return t;
}

}  // namespace

FieldCodec::FieldCodec(int codePage) : m_codePage(codePage)
{
    // The 0 that tables in Roman-8 carry as their code page is refused as well; they need
    // kHpRoman8.
    if (codePage <= 0 || codePage > 65535)
        throw ParadoxError("unknown code page " + std::to_string(codePage));
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const CodePageTables>> cache;
    // Held while the tables are built, so that two threads asking for the same page build them
    // once. If building throws, the slot stays empty and the next codec tries again.
    const std::lock_guard lock(mutex);
    auto& slot = cache[codePage];
    if (!slot)
        slot = buildTables(codePage);
    m_tables = slot;
}

// 0 means that the type has no fixed size and the field's own size counts.
int FieldCodec::fixedSize(FieldType type)
{
    switch (type) {
    case FieldType::Date: case FieldType::Long: case FieldType::Time: case FieldType::AutoInc:
        return 4;
    case FieldType::Short:
        return 2;
    case FieldType::Currency: case FieldType::Number: case FieldType::Timestamp:
        return 8;
    case FieldType::Logical:
        return 1;
    default:
        return 0;
    }
}

// A BCD field takes 17 bytes whatever its precision: a leading byte and 32 digits of half a byte.
// Its `size` holds the number of decimals instead, as encode() uses it.
int FieldCodec::storageSize(const Field& field)
{
    return field.type == FieldType::Bcd ? 17 : field.size;
}

bool FieldCodec::isBlob(FieldType type)
{
    switch (type) {
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::FormattedMemo:
    case FieldType::Ole:
    case FieldType::Graphic:
        return true;
    default:
        return false;
    }
}

bool FieldCodec::isKnownType(std::uint8_t code)
{
    switch (code) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x09:
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10:
    case 0x14: case 0x15: case 0x16: case 0x17: case 0x18:
        return true;
    default:
        return false;
    }
}

// An empty span counts as blank too.
bool FieldCodec::isBlank(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Big-endian with the sign bit flipped: 80 05 is 5, and 7F FF becomes FFFF, which is -1.
std::int64_t FieldCodec::decodeShort(const std::uint8_t* p)
{
    const std::uint16_t u = static_cast<std::uint16_t>((p[0] << 8 | p[1]) ^ 0x8000);
    return static_cast<std::int16_t>(u);
}

std::int64_t FieldCodec::decodeLong(const std::uint8_t* p)
{
    const std::uint32_t u = (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16
                             | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]))
                            ^ 0x80000000u;
    return static_cast<std::int32_t>(u);
}

double FieldCodec::decodeDouble(const std::uint8_t* p)
{
    // One load and a byte swap: this runs for every number of every record.
    std::uint64_t u = 0;
    // Copied rather than read through a cast pointer, since a field may start at any address
    // within the record.
    std::memcpy(&u, p, sizeof u);
    if constexpr (std::endian::native == std::endian::little)
        u = __builtin_bswap64(u);
    constexpr std::uint64_t sign = 0x8000000000000000ull;
    // Undoes encodeDouble(): a set top bit marks a positive number and is just cleared, a clear
    // one marks a negative number with all its bits inverted. BF F0 and six zero bytes are 1.0.
    u = (u & sign) ? (u & ~sign) : ~u;
    return std::bit_cast<double>(u);
}

void FieldCodec::encodeShort(std::int16_t v, std::uint8_t* p)
{
    // With the sign bit flipped, comparing the bytes from the left orders the numbers: -1 is 7F
    // FF, 0 is 80 00, 1 is 80 01. It also keeps the value 0 apart from the blank 00 00.
    const std::uint16_t u = static_cast<std::uint16_t>(v) ^ 0x8000;
    p[0] = static_cast<std::uint8_t>(u >> 8);
    p[1] = static_cast<std::uint8_t>(u);
}

void FieldCodec::encodeLong(std::int32_t v, std::uint8_t* p)
{
    const std::uint32_t u = static_cast<std::uint32_t>(v) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(u >> (24 - 8 * i));
}

void FieldCodec::encodeDouble(double v, std::uint8_t* p)
{
    std::uint64_t u = std::bit_cast<std::uint64_t>(v);
    constexpr std::uint64_t sign = 0x8000000000000000ull;
    // Inverting all bits of a negative number puts larger magnitudes lower, so the bytes sort like
    // the numbers. Zero becomes 80 followed by zeros, not a blank; only a NaN with all its bits
    // set would give one, and realNumber() refuses NaN.
    u = (u & sign) ? ~u : (u | sign);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(u >> (56 - 8 * i));
}

double FieldCodec::decodeBcd(const std::uint8_t* p)
{
    // The leading byte has the sign in its top bit, set for zero and above, and the number of
    // decimals in its low six bits.
    const bool negative = !(p[0] & 0x80);
    const int decimals = std::min(p[0] & 0x3F, 32);
    // Room for a sign, 32 digits and a point, 34 characters at most.
    char text[40];
    int n = 0;
    if (negative)
        text[n++] = '-';
    bool stop = false;
    for (int i = 0; i < 32; ++i) {
        // Two digits to a byte, the high half first. A negative number has each digit inverted, so
        // a 9 is stored as 6.
        int nibble = (i % 2 == 0) ? p[1 + i / 2] >> 4 : p[1 + i / 2] & 0x0F;
        if (negative)
            nibble ^= 0x0F;
        // The engine leaves non-decimal nibbles past its precision.
        if (nibble > 9)
            stop = true;
        // With 2 decimals the point goes in before digit 30. With none the index would be 32,
        // which the loop does not reach, and the text has no point.
        if (i == 32 - decimals)
            text[n++] = '.';
        text[n++] = static_cast<char>('0' + (stop ? 0 : nibble));
    }
    double value = 0;
    // from_chars always expects a point, whereas strtod would follow the locale.
    std::from_chars(text, text + n, value);
    return value;
}

void FieldCodec::encodeBcd(double v, int decimals, std::uint8_t* p)
{
    if (!std::isfinite(v))
        throw ParadoxError("cannot store an infinite or undefined number as BCD");
    if (decimals < 0 || decimals > 32)
        throw ParadoxError("BCD decimals must be 0..32");
    // The largest double has 309 digits before the point; with the point and 32 decimals that
    // still fits.
    char text[400];
    const int len = std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(v));
    if (len <= 0 || len >= int(sizeof text))
        throw ParadoxError("number too large for BCD");
    // Without the point the digits are the number scaled by its decimals: 12.5 with 2 decimals is
    // printed as 12.50 and becomes 1250.
    std::string digits;
    for (int i = 0; i < len; ++i)
        if (text[i] != '.')
            digits += text[i];
    // Drop leading zeros of the integer part; the digit count must fit 32.
    const auto firstNonZero = digits.find_first_not_of('0');
    const std::size_t significant = firstNonZero == std::string::npos ? 0 : digits.size() - firstNonZero;
    if (significant > 32)
        throw ParadoxError("the number " + std::string(text) + " has more than 32 digits");
    std::uint8_t nib[32] = {};
    // The digits are set flush right, as the point is counted from the end: 1250 takes places 28
    // to 31, with zeros before it.
    for (std::size_t i = 0; i < significant; ++i)
        nib[32 - significant + i] = static_cast<std::uint8_t>(digits[firstNonZero + i] - '0');
    // A negative number that rounds to zero, such as -0.001 with 2 decimals, is stored as plain
    // zero.
    const bool negative = v < 0 && significant > 0;
    // 12.5 with 2 decimals gets the leading byte C2, and -12.5 gets 42. Bit 0x40 is set in both;
    // decode() insists on it, and it keeps a zero from looking blank.
    p[0] = static_cast<std::uint8_t>((negative ? 0x00 : 0x80) | 0x40 | decimals);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t hi = nib[2 * i], lo = nib[2 * i + 1];
        if (negative) {
            hi ^= 0x0F;
            lo ^= 0x0F;
        }
        p[1 + i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
}

std::string FieldCodec::iconvConvert(const char* from, const char* to, std::string_view in) const
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw ParadoxError(codepages::describe(m_codePage) + " is not supported");
    // Four bytes for each input byte is ample for both directions used here, so a single iconv
    // call does the whole string.
    std::string out(in.size() * 4 + 16, '\0');
    char* inp = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outp = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // Saved at once, because iconv_close() may change errno.
    const int err = errno;
    iconv_close(cd);
    if (r == std::size_t(-1)) {
        // EILSEQ is a sequence that is invalid or has no counterpart, EINVAL one cut off at the
        // end. The bytes left unread tell where it happened.
        if (err == EILSEQ || err == EINVAL) {
            const std::size_t at = in.size() - inLeft;
            throw ParadoxError(std::string("text cannot be converted from ") + from + " to " + to
                               + " at byte " + std::to_string(at));
        }
        throw ParadoxError(std::string("text conversion failed: ") + std::strerror(err));
    }
    out.resize(out.size() - outLeft);
    return out;
}

std::string FieldCodec::toUtf8(std::span<const std::uint8_t> bytes) const
{
    // Text shorter than its field ends at the first NUL; text that fills the field has none.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t(0));
    const auto n = static_cast<std::size_t>(end - bytes.begin());
    if (!m_tables->singleByte) {
        const std::string_view in(reinterpret_cast<const char*>(bytes.data()), n);
        try {
            return iconvConvert(m_tables->iconvName.c_str(), "UTF-8", in);
        } catch (const ParadoxError&) {
            // Damaged multi-byte text: keep what is plain ASCII rather than fail the row.
            std::string out;
            // The second byte of a character can itself lie below 0x80, in which case it stays as
            // the ASCII character it equals.
            for (char c : in)
                out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
            return out;
        }
    }
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        // A shortcut for plain ASCII. The comparison with the table keeps it right for code pages
        // that put another character at a byte below 0x80.
        if (b < 0x80 && m_tables->toUnicode[b] == b)
            out += static_cast<char>(b);
        else
            appendUtf8(out, m_tables->toUnicode[b]);
    }
    return out;
}

std::string FieldCodec::fromUtf8(std::string_view utf8) const
{
    if (!m_tables->singleByte) {
        // Validate first so that malformed UTF-8 gets the same message.
        for (std::size_t i = 0; i < utf8.size();)
            nextCodePoint(utf8, i);
        try {
            return iconvConvert("UTF-8", m_tables->iconvName.c_str(), utf8);
        } catch (const ParadoxError&) {
            // Replaces the converter's message, which gives just a byte position, with one that
            // shows the text.
            throw ParadoxError("the text \"" + std::string(utf8) + "\" has characters "
                               + codepages::describe(m_codePage) + " cannot represent");
        }
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = nextCodePoint(utf8, i);
        const auto it = m_tables->fromUnicode.find(c);
        if (it == m_tables->fromUnicode.end())
            throw ParadoxError("the character " + describeChar(c) + " in \"" + std::string(utf8)
                               + "\" has no code in " + codepages::describe(m_codePage));
        out += static_cast<char>(it->second);
    }
    return out;
}

// An Alpha field is Null as soon as its first byte is zero, whatever follows; other types must be
// zero throughout. A Short holding the number 0 is 80 00 and therefore not Null.
bool FieldCodec::storesNull(const Field& field, std::span<const std::uint8_t> bytes)
{
    if (field.type == FieldType::Alpha)
        return bytes.empty() || bytes[0] == 0;
    return isBlank(bytes);
}

Value FieldCodec::decode(const Field& field, std::span<const std::uint8_t> bytes) const
{
    const int size = storageSize(field);
    if (size <= 0 || bytes.size() != static_cast<std::size_t>(size))
        throw ParadoxError(fieldPrefix(field) + "has " + std::to_string(bytes.size())
                           + " bytes, expected " + std::to_string(size));
    const std::uint8_t* p = bytes.data();
    // Must come before the range checks below: a blank Date would decode to -2147483648 and be
    // refused as an invalid day.
    if (storesNull(field, bytes))
        return Value::null();
    if (field.type == FieldType::Alpha)
        return Value::ofText(toUtf8(bytes));
    switch (field.type) {
    case FieldType::Short:
        return Value::ofInteger(decodeShort(p));
    case FieldType::Long:
    case FieldType::AutoInc:
        return Value::ofInteger(decodeLong(p));
    case FieldType::Number:
    case FieldType::Currency:
        return Value::ofReal(decodeDouble(p));
    case FieldType::Date: {
        const std::int64_t day = decodeLong(p);
        if (day < 1 || day > kLastDay)
            throw ParadoxError(fieldPrefix(field) + "the date's day number " + std::to_string(day)
                               + " is outside 0001-01-01..9999-12-31");
        return makeValue(Value::Kind::Date, day);
    }
    case FieldType::Time: {
        const std::int64_t ms = decodeLong(p);
        if (ms < 0 || ms >= kMsPerDay)
            throw ParadoxError(fieldPrefix(field) + "the time " + std::to_string(ms)
                               + " ms is not within one day");
        return makeValue(Value::Kind::Time, ms);
    }
    case FieldType::Timestamp: {
        const double t = decodeDouble(p);
        // isfinite() comes first because a NaN would pass both comparisons.
        if (!std::isfinite(t) || t < 0 || t >= double(kLastDay + 1) * double(kMsPerDay))
            throw ParadoxError(fieldPrefix(field) + "the timestamp is outside 0001..9999");
        return makeReal(Value::Kind::Timestamp, t);
    }
    case FieldType::Logical:
        // False is 80 and true is 81, which leaves 00 for Null.
        if (p[0] != 0x80 && p[0] != 0x81)
            throw ParadoxError(fieldPrefix(field) + "invalid logical byte " + std::to_string(p[0]));
        return makeValue(Value::Kind::Logical, p[0] == 0x81 ? 1 : 0);
    case FieldType::Bcd:
        // decodeBcd() merely caps the decimals and ignores the 0x40 bit, so bad leading bytes have
        // to be caught here.
        if (!(p[0] & 0x40) || (p[0] & 0x3F) > 32)
            throw ParadoxError(fieldPrefix(field) + "invalid BCD leading byte " + std::to_string(p[0]));
        return Value::ofReal(decodeBcd(p));
    case FieldType::Bytes: {
        Value v;
        v.kind = Value::Kind::Bytes;
        // Keeps the full width, trailing zeros included, so that the field encodes to the same
        // bytes again.
        v.text.assign(reinterpret_cast<const char*>(p), bytes.size());
        return v;
    }
    default:
        throw ParadoxError(fieldPrefix(field) + "a blob field is not decoded from its record bytes alone");
    }
}

// Sorts a field by its definition alone: Always and Never settle the question for all its values,
// ByValue leaves it to writesBack() to look at the bytes.
FieldCodec::WriteBack FieldCodec::writeBackOf(const Field& field) const
{
    if (storageSize(field) <= 0)
        return WriteBack::Never;
    switch (field.type) {
    case FieldType::Alpha:
        // Text in a multi-byte code page is not checked byte by byte.
        return m_tables->singleByte ? WriteBack::ByValue : WriteBack::Never;
    case FieldType::Number:
    case FieldType::Currency:
        return field.size == fixedSize(field.type) ? WriteBack::ByValue : WriteBack::Never;
    case FieldType::Bytes:
        return WriteBack::Always;
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
    case FieldType::Logical:
        // Every value that decodes encodes to its bytes; only the first bytes are read.
        return field.size == fixedSize(field.type) ? WriteBack::Always : WriteBack::Never;
    default:
        // AutoInc blanks get new numbers; BCD keeps only a double's digits.
        return WriteBack::Never;
    }
}

bool FieldCodec::writesBack(const Field& field, std::span<const std::uint8_t> bytes) const
{
    const WriteBack kind = writeBackOf(field);
    // Settles the kinds that need no look at the bytes, and any span of the wrong length, which is
    // never written back.
    if (kind != WriteBack::ByValue || bytes.size() != static_cast<std::size_t>(storageSize(field)))
        return kind == WriteBack::Always && bytes.size() == static_cast<std::size_t>(storageSize(field));
    if (field.type == FieldType::Alpha) {
        // The text ends at the first NUL and encodes with zeros after it.
        const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t(0));
        // Collects whatever lies behind the NUL. For "AB", a NUL and a leftover "X" it is not
        // zero, and encoding would wipe out the X, so the field does not write back.
        std::uint8_t after = 0;
        for (auto it = end; it != bytes.end(); ++it)
            after |= *it;
        return after == 0 && std::all_of(bytes.begin(), end, [&](std::uint8_t b) { return m_tables->roundTrips[b]; });
    }
    // Numbers: encoding refuses the infinities and NaNs.
    return isBlank(bytes) || std::isfinite(decodeDouble(bytes.data()));
}

void FieldCodec::encode(const Field& field, const Value& value, std::span<std::uint8_t> out) const
{
    const int size = storageSize(field);
    if (size <= 0 || out.size() != static_cast<std::size_t>(size))
        throw ParadoxError(fieldPrefix(field) + "output of " + std::to_string(out.size())
                           + " bytes, expected " + std::to_string(size));
    // Zeros first: they are the whole of a Null, and they pad text or bytes shorter than the
    // field. A value refused further down leaves the field blank.
    std::fill(out.begin(), out.end(), std::uint8_t(0));
    if (value.isNull())
        return;
    std::uint8_t* p = out.data();
    switch (field.type) {
    case FieldType::Alpha: {
        if (value.kind != Value::Kind::Text)
            throw ParadoxError(fieldPrefix(field) + "needs text");
        std::string bytes;
        try {
            bytes = fromUtf8(value.text);
        } catch (const ParadoxError& e) {
            throw ParadoxError(fieldPrefix(field) + e.what());
        }
        // Reading stops at the first NUL, so whatever followed it would be lost.
        if (bytes.find('\0') != std::string::npos)
            throw ParadoxError(fieldPrefix(field) + "text with a NUL character cannot be stored");
        // Counted in the field's code page, not in UTF-8: an e with an acute accent takes one byte
        // in code page 1252. Text that is too long is refused, not cut.
        if (bytes.size() > out.size())
            throw ParadoxError(fieldPrefix(field) + "the text \"" + value.text + "\" needs "
                               + std::to_string(bytes.size()) + " bytes; the field holds "
                               + std::to_string(out.size()));
        std::memcpy(p, bytes.data(), bytes.size());
        return;
    }
    case FieldType::Bytes: {
        // Text is accepted too and copied as it is, without conversion to the code page.
        if (value.kind != Value::Kind::Bytes && value.kind != Value::Kind::Text)
            throw ParadoxError(fieldPrefix(field) + "needs bytes");
        if (value.text.size() > out.size())
            throw ParadoxError(fieldPrefix(field) + std::to_string(value.text.size())
                               + " bytes do not fit the field of " + std::to_string(out.size()));
        std::memcpy(p, value.text.data(), value.text.size());
        return;
    }
    case FieldType::Short:
        // -32768 would encode as the blank 00 00.
        encodeShort(static_cast<std::int16_t>(wholeNumber(field, value, -32767, 32767)), p);
        return;
    case FieldType::Long:
    case FieldType::AutoInc:
        // The lowest 32-bit number is left out for the same reason as -32768 above: it would
        // encode as four zero bytes.
        encodeLong(static_cast<std::int32_t>(
                       wholeNumber(field, value, -2147483647LL, 2147483647LL)), p);
        return;
    case FieldType::Date:
        encodeLong(static_cast<std::int32_t>(wholeNumber(field, value, 1, kLastDay)), p);
        return;
    case FieldType::Time:
        encodeLong(static_cast<std::int32_t>(wholeNumber(field, value, 0, kMsPerDay - 1)), p);
        return;
    case FieldType::Logical:
        p[0] = wholeNumber(field, value, 0, 1) ? 0x81 : 0x80;
        return;
    case FieldType::Number:
    case FieldType::Currency:
        encodeDouble(realNumber(field, value), p);
        return;
    case FieldType::Timestamp: {
        const double t = realNumber(field, value);
        // The same range as in decode(), so that a stored timestamp can be read back.
        if (t < 0 || t >= double(kLastDay + 1) * double(kMsPerDay))
            throw ParadoxError(fieldPrefix(field) + "the timestamp is outside 0001..9999");
        encodeDouble(t, p);
        return;
    }
    case FieldType::Bcd:
        try {
            // For BCD `size` is the number of decimals, and the value is rounded to that many.
            encodeBcd(realNumber(field, value), field.size, p);
        } catch (const ParadoxError& e) {
            throw ParadoxError(fieldPrefix(field) + e.what());
        }
        return;
    default:
        throw ParadoxError(fieldPrefix(field) + "blob values are not written into the record");
    }
}

}  // namespace korvix::px
