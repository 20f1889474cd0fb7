#include "cpk/grid/DateText.h"
#include "cpk/grid/NumberText.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace korvix {
namespace {

struct TextCase {
    const char* name;
    double value;
    const char* fixed3;
    const char* plain;
};

class NumberTexts : public testing::TestWithParam<TextCase> {};

TEST_P(NumberTexts, Format)
{
    EXPECT_EQ(NumberText::fixed3(GetParam().value), QString::fromLatin1(GetParam().fixed3));
    EXPECT_EQ(NumberText::plain(GetParam().value), QString::fromLatin1(GetParam().plain));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, NumberTexts,
    testing::Values(TextCase{"third", 1.33333, "1.333", "1.33333"}, TextCase{"whole", 2, "2.000", "2"},
                    TextCase{"negativeHalf", -0.5, "-0.500", "-0.5"},
                    TextCase{"twelveAndAHalf", 12.5, "12.500", "12.5"}, TextCase{"five", 5, "5.000", "5"},
                    TextCase{"zero", 0, "0.000", "0"},
                    TextCase{"tinyNegativeRoundsToZero", -0.0001, "0.000", "-0.0001"},
                    TextCase{"binaryFraction", 0.1 + 0.2, "0.300", "0.3"},
                    TextCase{"tiny", 1e-20, "0.000", "1E-20"}, TextCase{"ten", 10, "10.000", "10"},
                    TextCase{"hundredThousand", 1e5, "100000.000", "100000"},
                    TextCase{"smallFraction", 0.00001234, "0.000", "0.00001234"},
                    TextCase{"huge", 1e15, "1000000000000000.000", "1E+15"},
                    TextCase{"negativeTwenty", -20, "-20.000", "-20"},
                    TextCase{"largeWhole", 123456789012345.0, "123456789012345.000", "123456789012345"},
                    TextCase{"lastWrittenOut", 9999999999999998.0, "9999999999999998.000", "1E+16"},
                    TextCase{"firstInExponentForm", 1e16, "1.000E+16", "1E+16"},
                    TextCase{"hugeMean", 1.2345678e200, "1.235E+200", "1.2345678E+200"},
                    TextCase{"hugeNegative", -3e160, "-3.000E+160", "-3E+160"},
                    TextCase{"largestDouble", 1.7976931348623157e308, "1.798E+308", "1.79769313486232E+308"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(NumberText, PlainReadsBackWithinFifteenDigits)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    for (int i = 0; i < 2000; ++i) {
        // Values a log holds: at most 15 significant digits.
        const double v = QString::number(any(random), 'g', 1 + int(random() % 15)).toDouble();
        const QString text = NumberText::plain(v);
        EXPECT_EQ(text.toDouble(), v) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char(','))) << text.toStdString();
    }
}

TEST(NumberText, DecimalPointWhateverTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NumberText::fixed3(1.5), QStringLiteral("1.500"));
    EXPECT_EQ(NumberText::plain(1.5), QStringLiteral("1.5"));
    EXPECT_TRUE(NumberText::isNumber(QStringLiteral("1.5")));
    QLocale::setDefault(previous);
}

struct NumberInput {
    const char* text;
    bool number;
};

class NumberInputs : public testing::TestWithParam<NumberInput> {};

TEST_P(NumberInputs, Recognised)
{
    const QString text = QString::fromLatin1(GetParam().text);
    EXPECT_EQ(NumberText::isNumber(text), GetParam().number);
    if (GetParam().number)
        EXPECT_NO_THROW(NumberText::toNumber(text));
    else
        EXPECT_THROW(NumberText::toNumber(text), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberInputs,
                         testing::Values(NumberInput{"5.25", true}, NumberInput{" 7 ", true},
                                         NumberInput{"-12.6", true}, NumberInput{"1e3", true},
                                         NumberInput{"", false}, NumberInput{"*", false},
                                         NumberInput{"abc", false}, NumberInput{"1,5", false},
                                         NumberInput{"inf", false}, NumberInput{"nan", false}));

// Plain decimals are read without Qt's parsing, everything else with it: at
// the edges of the plain form the number and whether it is one are Qt's.
TEST(NumberText, ReadsAsQtReadsAtTheEdgesOfPlainDecimals)
{
    for (const char* text : {"0", "-0", "5.", ".5", "-.5", "007", "00.5", "0.5", "-", "1.5.2", "+3", "3-", "--3",
                             "1.2345678901234567890123", "12345678901234567890", "0.1", "-0.000001", "1e3", " -2.5 ",
                             "9007199254740993", "0.30000000000000004441", "1.7976931348623159e308"}) {
        SCOPED_TRACE(text);
        const QString t = QString::fromLatin1(text);
        bool ok = false;
        const double qt = t.trimmed().toDouble(&ok);
        const bool number = ok && std::isfinite(qt);
        EXPECT_EQ(NumberText::isNumber(t), number);
        if (number)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(NumberText::toNumber(t)), std::bit_cast<std::uint64_t>(qt));
        else
            EXPECT_THROW(NumberText::toNumber(t), std::invalid_argument);
    }
}

class DateTexts : public testing::TestWithParam<const char*> {};

TEST_P(DateTexts, WrittenDatesReadBack)
{
    const QLocale locale{QString::fromLatin1(GetParam())};
    for (const QDate day : {QDate(2010, 1, 5), QDate(1999, 12, 31), QDate(2029, 2, 28),
                            QDate(2031, 7, 4), QDate(2026, 12, 22)}) {
        const QString text = DateText::format(day, locale);
        EXPECT_EQ(DateText::parse(text, locale), day) << text.toStdString();
    }
}

TEST_P(DateTexts, TwoDigitYearsAndIso)
{
    const QLocale locale{QString::fromLatin1(GetParam())};
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    if (!shortFormat.contains(QLatin1String("yyyy"))) {
        EXPECT_EQ(DateText::parse(locale.toString(QDate(2010, 1, 5), shortFormat), locale), QDate(2010, 1, 5));
        EXPECT_EQ(DateText::parse(locale.toString(QDate(1995, 6, 7), shortFormat), locale), QDate(1995, 6, 7));
    }
    EXPECT_EQ(DateText::parse(QStringLiteral("2010-01-05"), locale), QDate(2010, 1, 5));
    EXPECT_FALSE(DateText::parse(QStringLiteral("yesterday"), locale).has_value());
    EXPECT_FALSE(DateText::parse(QString(), locale).has_value());
}

INSTANTIATE_TEST_SUITE_P(Locales, DateTexts,
                         testing::Values("C", "en_US", "en_GB", "de_DE", "ja_JP", "fr_FR", "nl_NL"));

}  // namespace
}  // namespace korvix
