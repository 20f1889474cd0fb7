#include "cpk/grid/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace korvix::NumberText {

namespace {

NumberChars charsOf(std::string_view text)
{
    NumberChars chars;
    chars.size = std::uint8_t(std::min(text.size(), chars.text.size()));
    std::copy_n(text.begin(), chars.size, chars.text.begin());
    return chars;
}

// Whether `value` lies exactly halfway between two numbers of three
// decimals, which Qt rounds away from zero and std::to_chars to even. Of
// the fractions (2k + 1) / 2000 only the odd sixteenths are binary ones:
// those are the ties. Both steps below are exact.
bool isThreeDecimalTie(double value)
{
    const double sixteenths = (value - std::trunc(value)) * 16;
    return sixteenths == std::trunc(sixteenths) && std::fmod(sixteenths, 2) != 0;
}

}  // namespace

NumberChars fixed3Chars(double value)
{
    // Written out, a value this large is up to 309 digits of which only the
    // first 17 mean anything; it takes the exponent form a workbook's
    // "0.000E+00" shows. What is no number, and the ties Qt rounds its own
    // way, are written by Qt too.
    if (!std::isfinite(value) || std::fabs(value) >= kFixedLimit || isThreeDecimalTie(value)) {
        const QByteArray text =
            (std::isfinite(value) && std::fabs(value) >= kFixedLimit ? QString::number(value, 'E', 3)
                                                                     : QString::number(value, 'f', 3))
                .toLatin1();
        return charsOf(std::string_view(text.constData(), std::size_t(text.size())));
    }
    NumberChars chars;
    char* const begin = chars.text.data();
    const auto written = std::to_chars(begin, begin + chars.text.size(), value, std::chars_format::fixed, 3);
    std::string_view text(begin, std::size_t(written.ptr - begin));
    if (text == "-0.000")
        text.remove_prefix(1);
    return charsOf(text);
}

QString fixed3(double value)
{
    const NumberChars chars = fixed3Chars(value);
    return QString::fromLatin1(chars.text.data(), chars.size);
}

namespace {

constexpr int kMaxDigits = 15;

// A number in "%.*e" form, "-d.ddde+XX", split into its parts.
struct Scientific {
    char buffer[64];
    int length = 0;
    bool negative = false;
    std::string_view digits;  // the significant digits without the point
    int exponent = 0;
    char digitBuffer[32];
};

Scientific scientific(double value, std::optional<int> significant)
{
    Scientific out;
    char* const end = out.buffer + sizeof out.buffer;
    const auto result = significant
                            ? std::to_chars(out.buffer, end, value, std::chars_format::scientific, *significant - 1)
                            : std::to_chars(out.buffer, end, value, std::chars_format::scientific);
    out.length = int(result.ptr - out.buffer);
    const std::string_view text(out.buffer, std::size_t(out.length));
    std::size_t i = 0;
    out.negative = text[0] == '-';
    if (out.negative)
        ++i;
    const std::size_t e = text.find('e');
    int n = 0;
    for (; i < e; ++i)
        if (text[i] != '.')
            out.digitBuffer[n++] = text[i];
    out.digits = std::string_view(out.digitBuffer, std::size_t(n));
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), out.exponent);
    return out;
}

// Whether the shortest digits of `value` are also its correctly rounded
// digits of that length: always, but for a power of two, whose interval is
// narrower below, so that the closest digits may lie outside it.
bool shortestIsCorrectlyRounded(double value)
{
    int binaryExponent = 0;
    return std::fabs(std::frexp(value, &binaryExponent)) != 0.5;
}

// `s`'s digits rounded to `digits` significant digits into `out`, when that
// is the correct rounding of the value itself, without formatting it again:
// `s` holds the value's correctly rounded digits (shortest digits are, see
// shortestIsCorrectlyRounded), and the digits
// dropped are not exactly a half, which only the exact value can settle (a
// tie among them). False otherwise.
bool roundShortest(const Scientific& s, double value, int digits, Scientific& out)
{
    if (!shortestIsCorrectlyRounded(value) || int(s.digits.size()) <= digits)
        return false;
    const std::string_view dropped = s.digits.substr(std::size_t(digits));
    if (dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string_view::npos)
        return false;
    char* kept = out.digitBuffer;
    std::copy_n(s.digits.begin(), digits, kept);
    out.exponent = s.exponent;
    if (dropped[0] >= '5') {
        int i = digits - 1;
        for (; i >= 0 && kept[i] == '9'; --i)
            kept[i] = '0';
        if (i >= 0) {
            ++kept[i];
        } else {
            kept[0] = '1';
            ++out.exponent;
        }
    }
    out.negative = s.negative;
    out.digits = std::string_view(kept, std::size_t(digits));
    // The same text "%.*e" gives, for reading back.
    char* p = out.buffer;
    char* const end = out.buffer + sizeof out.buffer;
    if (out.negative)
        *p++ = '-';
    *p++ = kept[0];
    *p++ = '.';
    p = std::copy(kept + 1, kept + digits, p);
    *p++ = 'e';
    p = std::to_chars(p, end, out.exponent).ptr;
    out.length = int(p - out.buffer);
    return true;
}

// The number a text reads back as; none when it reads as an infinity.
std::optional<double> readBack(const Scientific& s)
{
    double back = 0;
    if (std::from_chars(s.buffer, s.buffer + s.length, back).ec != std::errc())
        return std::nullopt;
    return back;
}

// Whether `value` lies exactly halfway between two numbers of `digits`
// significant digits. Such a tie is rounded away from zero in the grid's
// texts, where std::to_chars rounds it to even.
bool isTie(double value, int digits)
{
    // A tie has exactly digits + 1 significant digits, the last a 5: the
    // correctly rounded digits + 2 then end in "50". Only then is the whole
    // exact expansion (at most 767 digits) looked at.
    const Scientific longer = scientific(value, digits + 2);
    if (longer.digits[std::size_t(digits)] != '5' || longer.digits[std::size_t(digits) + 1] != '0')
        return false;
    char exact[800];
    const auto result = std::to_chars(exact, exact + sizeof exact, std::fabs(value), std::chars_format::scientific, 780);
    const std::string_view text(exact, std::size_t(result.ptr - exact));
    const std::string_view tail = text.substr(std::size_t(digits) + 2, text.find('e') - std::size_t(digits) - 2);
    return tail.find_first_not_of('0') == std::string_view::npos;
}

// The value to format for `digits` digits rounded as the grid rounds:
// half away from zero.
double roundingTarget(double value, int digits)
{
    if (!isTie(value, digits))
        return value;
    return std::nextafter(value, value < 0 ? -HUGE_VAL : HUGE_VAL);
}

// The text "%.<digits>g" gives for `s` (its digits correctly rounded),
// reshaped as plain() writes it: everyday sizes written out, others as
// "1.5E-20" with the exponent's leading zeros dropped.
NumberChars shape(const Scientific& s, std::optional<double> number)
{
    NumberChars shaped;
    shaped.number = number;
    const int digits = int(s.digits.size());
    char* const out = shaped.text.data();
    char* p = out;
    char* const end = out + shaped.text.size();
    const bool gIsScientific = s.exponent < -4 || s.exponent >= digits;
    if (!gIsScientific || (s.exponent >= -5 && s.exponent < 15)) {
        // Written out: with "%g" in fixed form its trailing zeros go, while
        // a reshaped exponent form keeps all the decimals of its digits.
        // The fixed form of the value at these decimals has the same
        // correctly rounded digits, so it is laid out from them.
        if (s.negative)
            *p++ = '-';
        const int decimals = std::max(0, digits - 1 - s.exponent);
        if (s.exponent < 0) {
            *p++ = '0';
            *p++ = '.';
            p = std::fill_n(p, -s.exponent - 1, '0');
            p = std::copy(s.digits.begin(), s.digits.end(), p);
        } else {
            const int whole = s.exponent + 1;
            p = std::copy_n(s.digits.begin(), std::min(whole, digits), p);
            p = std::fill_n(p, std::max(0, whole - digits), '0');
            if (decimals > 0) {
                *p++ = '.';
                p = std::copy(s.digits.begin() + whole, s.digits.end(), p);
            }
        }
        if (!gIsScientific && decimals > 0) {
            while (p[-1] == '0')
                --p;
            if (p[-1] == '.')
                --p;
        }
        shaped.size = std::uint8_t(p - out);
        return shaped;
    }
    if (s.negative)
        *p++ = '-';
    std::string_view mantissa = s.digits;
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.remove_suffix(1);
    *p++ = mantissa[0];
    if (mantissa.size() > 1) {
        *p++ = '.';
        p = std::copy(mantissa.begin() + 1, mantissa.end(), p);
    }
    *p++ = 'E';
    *p++ = s.exponent < 0 ? '-' : '+';
    p = std::to_chars(p, end, s.exponent < 0 ? -s.exponent : s.exponent).ptr;
    shaped.size = std::uint8_t(p - out);
    return shaped;
}

NumberChars literal(std::string_view text, std::optional<double> number)
{
    NumberChars chars = charsOf(text);
    chars.number = number;
    return chars;
}

}  // namespace

PlainText plainWithNumber(double value)
{
    const NumberChars chars = plainChars(value);
    return {QString::fromLatin1(chars.text.data(), chars.size), chars.number};
}

NumberChars plainChars(double value)
{
    if (value == 0)
        return literal("0", 0.0);
    if (std::isnan(value))
        return literal("nan", std::nullopt);
    if (std::isinf(value))
        return literal(value < 0 ? "-inf" : "inf", std::nullopt);
    // The fewest digits that read back as the value, in one step.
    const Scientific shortest = scientific(value, std::nullopt);
    // Shortest digits that are the correctly rounded ones of their length
    // (a log's values of up to 15 digits) are the text as they stand, not
    // formatted again at that length.
    if (shortest.digits.size() <= std::size_t(kMaxDigits) && shortestIsCorrectlyRounded(value))
        return shape(shortest, value);
    // The shortest digits are not always the correctly rounded ones (a value
    // next to a power of two has a narrower interval below it); the text
    // uses the correctly rounded digits of the first length that reads
    // back. Up to 15 digits no tie can read back, so ties matter only for
    // the 15-digit text of a value that needs more.
    for (int digits = int(shortest.digits.size()); digits <= kMaxDigits; ++digits) {
        const Scientific rounded = scientific(value, digits);
        if ((rounded.digits == shortest.digits && rounded.exponent == shortest.exponent)
            || readBack(rounded) == value)
            return shape(rounded, value);
    }
    // A tie at 15 digits is a value of exactly 16, which reads back from
    // at most 16: one that needs 17 has none.
    // A tie is a value of exactly 16 digits ending in 5; with 16 shortest
    // digits those are its digits (the closest that read back), so other
    // 16-digit values need no look at their whole expansion.
    Scientific fromShortest;
    if (roundShortest(shortest, value, kMaxDigits, fromShortest))
        return shape(fromShortest, readBack(fromShortest));
    const std::size_t length = shortest.digits.size();
    const bool mayBeTie = length <= kMaxDigits || (length == kMaxDigits + 1 && shortest.digits.back() == '5');
    const double target = mayBeTie ? roundingTarget(value, kMaxDigits) : value;
    const Scientific rounded = scientific(target, kMaxDigits);
    return shape(rounded, readBack(rounded));
}

bool isPlainText(const QString& text, double value)
{
    const double a = std::fabs(value);
    if (!(a >= 1e-5 && a < 1e15) || text.isEmpty() || text.size() > 40)
        return false;
    char chars[41]{};
    qsizetype n = 0;
    for (const QChar ch : text) {
        if (ch.unicode() > 0x7F)
            return false;
        chars[n++] = char(ch.unicode());
    }
    const std::string_view t(chars, std::size_t(n));
    const std::size_t digitsAt = t.front() == '-' ? 1 : 0;
    const std::size_t point = t.find('.', digitsAt);
    const std::string_view whole = t.substr(digitsAt, point == std::string_view::npos ? t.npos : point - digitsAt);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    const auto allDigits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || !allDigits(whole) || !allDigits(fraction) || (whole.size() > 1 && whole.front() == '0')
        || (point != std::string_view::npos && (fraction.empty() || fraction.back() == '0')))
        return false;
    // Significant digits from the first that is not zero.
    std::size_t digits = 0;
    bool started = false;
    for (const char c : t.substr(digitsAt)) {
        if (c == '.')
            continue;
        started = started || c != '0';
        digits += started ? 1 : 0;
    }
    if (digits == 0 || digits > std::size_t(kMaxDigits))
        return false;
    double back = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), back);
    return error == std::errc() && end == t.data() + t.size() && back == value;
}

QString plain(double value)
{
    return plainWithNumber(value).text;
}

namespace {

// The number of a trimmed text, as QString::toDouble reads it. A plain
// decimal ("-12.5", as limits and settings are written) is read directly:
// both reads round it correctly, and Qt's costs a locale's parsing, which a
// run's thousands of limit and setting texts would pay every time.
std::optional<double> numberOf(const QString& trimmed)
{
    const qsizetype n = trimmed.size();
    if (n > 0 && n <= 40) {
        char chars[40];
        bool plainDecimal = true;
        qsizetype digitsBefore = 0, point = -1;
        for (qsizetype i = 0; i < n && plainDecimal; ++i) {
            const char16_t c = trimmed[i].unicode();
            chars[i] = char(c);
            if (c >= u'0' && c <= u'9')
                digitsBefore += point < 0 ? 1 : 0;
            else if (c == u'.' && point < 0 && digitsBefore > 0)
                point = i;
            else
                plainDecimal = c == u'-' && i == 0;
        }
        const qsizetype first = chars[0] == '-' ? 1 : 0;
        // Digits on both sides of a point, and no leading zero before others.
        plainDecimal = plainDecimal && digitsBefore > 0 && point != n - 1
                       && !(chars[first] == '0' && digitsBefore > 1);
        double value = 0;
        if (plainDecimal && std::from_chars(chars, chars + n, value).ec == std::errc())
            return value;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

bool isNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const std::optional<double> value = numberOf(t);
    return value && std::isfinite(*value);
}

double toNumber(const QString& text)
{
    const QString t = text.trimmed();
    const std::optional<double> number = t.isEmpty() ? std::nullopt : numberOf(t);
    const double value = number.value_or(0);
    if (!number || !std::isfinite(value))
        throw std::invalid_argument("Type mismatch: \"" + text.toStdString() + "\" is not a number");
    return value;
}

int toInteger(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument("Type mismatch: \"" + text.toStdString() + "\" is not a whole number");
    return value;
}

}  // namespace korvix::NumberText
