#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvix {

// Number texts of the Cpk grid. The decimal separator is always ".": the
// test logs and the Cpk text files use it, and a comma would break the
// comma-separated text files.
namespace NumberText {

// From this magnitude on fixed3 writes the exponent
// form "1.235E+16", three decimals as below.
constexpr double kFixedLimit = 1e16;
// A number's text as characters, without a QString (the grid keeps them in
// its cell); every text below fits.
struct NumberChars {
    std::array<char, 24> text;
    std::uint8_t size = 0;
    std::optional<double> number;  // what the text stands for, where it says
    std::string_view view() const { return {text.data(), size}; }
};

// "0.000": fixed three decimals, rounded half away from zero ("-0.000"
// shows as "0.000").
QString fixed3(double value);
NumberChars fixed3Chars(double value);
// The shortest text (at most 15 significant digits) that reads back as
// `value`: 12.5 -> "12.5", 5 -> "5", 1e-20 -> "1E-20".
QString plain(double value);
// plain()'s text with the number it reads back as: `value` itself unless the
// value needs more than 15 significant digits. No number for an infinity or
// NaN, whose texts ("inf", "nan") are no numbers.
struct PlainText {
    QString text;
    std::optional<double> number;
};
PlainText plainWithNumber(double value);
// The same as characters, the number beside them.
NumberChars plainChars(double value);
// Whether `text` is plain(value) as it stands, so that a number read from a
// log with its text is not written out again: a fixed-point text of at most
// 15 significant digits without trailing zeros that reads back as `value`
// (then it is the only such text, and plain()'s), in the range plain() writes
// without an exponent. False for anything else; the caller formats.
bool isPlainText(const QString& text, double value);
// Whether `text` is a finite number (blanks around it allowed).
bool isNumber(const QString& text);
// The number of `text`; throws std::invalid_argument("Type mismatch") when
// it is none.
double toNumber(const QString& text);
// A whole number ("30", " 7 "); throws std::invalid_argument otherwise.
int toInteger(const QString& text);

}  // namespace NumberText
}  // namespace korvix
