#include "cpk/run/SpecLimits.h"

#include <gtest/gtest.h>

#include <ostream>

namespace korvix {
namespace {

// Two limit cells as read, what each keeps, and what the pair says.
struct LimitCase {
    const char* name;
    const char* upperCell;
    const char* lowerCell;
    const char* upper;   // limitText(upperCell)
    const char* lower;   // limitText(lowerCell)
    bool hasUpper, hasLower, bothMissing;
    const char* centre;  // centreText(upper, lower)
};

std::ostream& operator<<(std::ostream& os, const LimitCase& c) { return os << c.name; }

class SpecLimitCases : public testing::TestWithParam<LimitCase> {};

TEST_P(SpecLimitCases, KeepNumbersAndJudgeThePair)
{
    const LimitCase& c = GetParam();
    const QString upper = SpecLimits::limitText(QString::fromUtf8(c.upperCell));
    const QString lower = SpecLimits::limitText(QString::fromUtf8(c.lowerCell));
    EXPECT_EQ(upper, QString::fromUtf8(c.upper));
    EXPECT_EQ(lower, QString::fromUtf8(c.lower));
    EXPECT_EQ(SpecLimits::hasLimit(upper), c.hasUpper);
    EXPECT_EQ(SpecLimits::hasLimit(lower), c.hasLower);
    EXPECT_EQ(SpecLimits::bothMissing(upper, lower), c.bothMissing);
    EXPECT_EQ(SpecLimits::centreText(upper, lower), QString::fromUtf8(c.centre));
    // The raw cells judge alike: a text that is no number gives no limit.
    EXPECT_EQ(SpecLimits::bothMissing(QString::fromUtf8(c.upperCell), QString::fromUtf8(c.lowerCell)),
              c.bothMissing);
    EXPECT_EQ(SpecLimits::centreText(QString::fromUtf8(c.upperCell), QString::fromUtf8(c.lowerCell)),
              QString::fromUtf8(c.centre));
}

INSTANTIATE_TEST_SUITE_P(
    SpecLimits, SpecLimitCases,
    testing::Values(
        LimitCase{"both", "6", "0", "6", "0", true, true, false, "3"},
        // The text is kept as it stands, blanks too; the centre is a plain number.
        LimitCase{"blanksKept", " 2.5 ", "-1.5", " 2.5 ", "-1.5", true, true, false, "0.5"},
        // 0.15000000000000002 shows in at most 15 significant digits.
        LimitCase{"plainCentre", "0.2", "0.1", "0.2", "0.1", true, true, false, "0.15"},
        LimitCase{"exponent", "1E3", "-1e3", "1E3", "-1e3", true, true, false, "0"},
        LimitCase{"upperOnly", "12.5", "*", "12.5", "*", true, false, false, "*"},
        LimitCase{"lowerOnly", "", "-3", "*", "-3", false, true, false, "*"},
        LimitCase{"stars", "*", "*", "*", "*", false, false, true, "*"},
        LimitCase{"words", "Max", "n/a", "*", "*", false, false, true, "*"},
        // Not finite: no limit.
        LimitCase{"infinite", "inf", "nan", "*", "*", false, false, true, "*"}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(SpecLimits, NoneIsTheStar)
{
    EXPECT_EQ(QString(SpecLimits::kNone), QStringLiteral("*"));
    EXPECT_FALSE(SpecLimits::hasLimit(SpecLimits::kNone));
}

}  // namespace
}  // namespace korvix
