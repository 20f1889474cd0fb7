// plain() in one step against the text it has always given: the slow form
// that tries 1 to 15 significant digits, each formatted and read back, kept
// here as the reference. Every case must give the same text, and the number
// beside it must be what that text reads back as. fixed3() likewise against
// Qt's formatting of three decimals, which it has always been.
#include "cpk/grid/NumberText.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace korvix {
namespace {

QString referencePlain(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    int digits = 1;
    QString text;
    for (; digits <= 15; ++digits) {
        text = QString::number(value, 'g', digits);
        if (text.toDouble() == value)
            break;
    }
    digits = std::min(digits, 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    const int exponent = text.mid(e + 1).toInt();
    if (exponent >= -5 && exponent < 15)
        return QString::number(value, 'f', std::max(0, digits - 1 - exponent));
    text = text.toUpper();
    text.replace(QLatin1String("E+0"), QLatin1String("E+"));
    text.replace(QLatin1String("E-0"), QLatin1String("E-"));
    return text;
}

void addWithNeighbours(std::vector<double>& values, double v)
{
    for (const double x : {v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL), std::nextafter(v, -HUGE_VAL)})
        for (const double signed_ : {x, -x})
            values.push_back(signed_);
}

// Whole numbers, halves, powers of ten and two with their neighbours,
// subnormals, the ends of the range, rounding boundaries (…5 and 9…9
// patterns at 1 to 17 digits), numbers as logs hold them, and random bit
// patterns over every exponent.
std::vector<double> adversarialValues()
{
    std::vector<double> values = {-0.0, 0.0, DBL_MIN, DBL_MAX, DBL_TRUE_MIN, DBL_EPSILON, 1 / 3.0, 2 / 3.0,
                                  0.1 + 0.2, 1e15 - 1, 1e15 + 1, 999999999999999.0, 9007199254740993.0};
    for (int i = -2000; i <= 2000; ++i) {
        values.push_back(i);
        values.push_back(i + 0.5);
        values.push_back(i / 8.0);
    }
    for (int e = -324; e <= 308; ++e) {
        addWithNeighbours(values, std::pow(10.0, e));
        addWithNeighbours(values, 5 * std::pow(10.0, e));
        addWithNeighbours(values, 9.5 * std::pow(10.0, e));
    }
    for (int e = -1074; e <= 1023; ++e)
        addWithNeighbours(values, std::ldexp(1.0, e));
    for (int digits = 1; digits <= 17; ++digits) {
        const double nines = std::pow(10.0, digits) - 1;
        for (const int e : {-310, -300, -20, -6, -5, -4, -1, 0, 1, 5, 14, 15, 16, 20, 300}) {
            addWithNeighbours(values, nines * std::pow(10.0, e - digits));
            addWithNeighbours(values, (nines - 4) * std::pow(10.0, e - digits));  // ...95
        }
    }
    std::mt19937_64 random(20261222);
    std::normal_distribution<double> logged(5.0, 0.05);
    std::uniform_int_distribution<int> digitsOf(1, 17), exponentOf(-320, 308);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(logged(random));  // 17-digit values as a log holds them
        values.push_back(std::stod(std::to_string(logged(random)).substr(0, std::size_t(digitsOf(random)))));
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", digitsOf(random) - 1,
                      std::uniform_real_distribution<double>(1, 10)(random));
        values.push_back(std::stod(text) * std::pow(10.0, exponentOf(random)));
        const double bits = std::bit_cast<double>(random());
        if (std::isfinite(bits))
            values.push_back(bits);
    }
    values.push_back(std::numeric_limits<double>::infinity());
    values.push_back(-std::numeric_limits<double>::infinity());
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    return values;
}

TEST(PlainTextEquivalence, SameTextsAsTheDigitByDigitSearch)
{
    int mismatches = 0;
    for (const double v : adversarialValues()) {
        const NumberText::PlainText fast = NumberText::plainWithNumber(v);
        const QString expected = referencePlain(v);
        if (fast.text != expected && ++mismatches <= 20)
            ADD_FAILURE() << std::hexfloat << v << ": " << fast.text.toStdString() << " instead of "
                          << expected.toStdString();
        EXPECT_EQ(NumberText::plain(v), fast.text);
        if (NumberText::isNumber(expected)) {
            ASSERT_TRUE(fast.number.has_value()) << expected.toStdString();
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*fast.number),
                      std::bit_cast<std::uint64_t>(NumberText::toNumber(expected)))
                << expected.toStdString();
        } else {
            EXPECT_FALSE(fast.number.has_value()) << expected.toStdString();
        }
    }
    EXPECT_EQ(mismatches, 0);
}

QString referenceFixed3(double value)
{
    if (std::isfinite(value) && std::fabs(value) >= NumberText::kFixedLimit)
        return QString::number(value, 'E', 3);
    const QString text = QString::number(value, 'f', 3);
    return text == QLatin1String("-0.000") ? QStringLiteral("0.000") : text;
}

TEST(PlainTextEquivalence, FixedThreeDecimalsAsQtWritesThem)
{
    std::vector<double> values = adversarialValues();
    // Ties of three decimals (odd sixteenths) and their neighbours, up to
    // where a double holds sixteenths no more, and values next to them.
    for (const double whole : {0.0, 1.0, 7.0, 1234.0, 4.5e12, 1e14, 5.6e14, 1.2e15})
        for (int k = 1; k < 16; k += 2)
            addWithNeighbours(values, whole + k / 16.0);
    std::mt19937_64 random(20261225);
    std::uniform_real_distribution<double> statistic(-5, 5);
    for (int i = 0; i < 20000; ++i)
        values.push_back(statistic(random));
    int mismatches = 0;
    for (const double v : values) {
        const QString fast = NumberText::fixed3(v);
        const QString expected = referenceFixed3(v);
        if (fast != expected && ++mismatches <= 20)
            ADD_FAILURE() << std::hexfloat << v << ": " << fast.toStdString() << " instead of "
                          << expected.toStdString();
    }
    EXPECT_EQ(mismatches, 0);
}

// A log's number comes with its shortest round-trip text (fixed point in the
// range people read, as the log loader writes it). Where that text is taken
// as it stands for the result grid, it must be plain()'s to the letter; and
// most values a log holds must be taken, or nothing is saved.
TEST(PlainTextEquivalence, ALogsTextTakenAsItStandsIsPlainsText)
{
    int taken = 0, logLike = 0;
    for (const double v : adversarialValues()) {
        const double a = std::fabs(v);
        const bool fixed = a == 0.0 || (a >= 1e-5 && a < 1e15);
        const QString logText = QString::number(v, fixed ? 'f' : 'g', QLocale::FloatingPointShortest);
        if (!NumberText::isPlainText(logText, v))
            continue;
        ++taken;
        ASSERT_EQ(logText, NumberText::plain(v)) << std::hexfloat << v;
    }
    // Values as tests log them: a few decimals.
    for (int i = 1; i <= 5000; ++i) {
        const double v = QStringLiteral("%1.%2").arg(i / 1000).arg(i % 1000, 3, 10, QLatin1Char('0')).toDouble();
        logLike += NumberText::isPlainText(QString::number(v, 'f', QLocale::FloatingPointShortest), v) ? 1 : 0;
    }
    EXPECT_GT(taken, 10000);
    EXPECT_EQ(logLike, 5000);
}

struct KnownText {
    const char* text;
    double value;
};

// Texts that read as the value but are not plain()'s, and texts of another value.
TEST(PlainTextEquivalence, OtherTextsOfAValueAreWrittenAnew)
{
    const KnownText cases[] = {
        {"5.10", 5.1},  {"05.1", 5.1},   {"+5.1", 5.1},  {" 5.1", 5.1},    {"5.1 ", 5.1},   {"5.", 5.0},
        {"5e0", 5.0},   {"1e-06", 1e-6}, {"0", 0.0},     {"-0", -0.0},     {"0.123", 0.1234}, {"5,1", 5.1},
        {".5", 0.5},    {"-.5", -0.5},   {"", 5.0},      {"1000000000000000", 1e15},
        {"5.0999999999999996", 5.1},     {"0.000001", 1e-6}, {"5.2", 5.1},
    };
    for (const KnownText& c : cases)
        EXPECT_FALSE(NumberText::isPlainText(QString::fromLatin1(c.text), c.value)) << c.text;
    EXPECT_TRUE(NumberText::isPlainText(QStringLiteral("5.1"), 5.1));
    EXPECT_TRUE(NumberText::isPlainText(QStringLiteral("-0.00012"), -0.00012));
    EXPECT_TRUE(NumberText::isPlainText(QStringLiteral("1200"), 1200.0));
}

}  // namespace
}  // namespace korvix
