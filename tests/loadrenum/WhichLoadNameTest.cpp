// Which parameter names are Which_Load ones: those a LIKE '%Which_Load%'
// finds (ASCII letters in either case, any one character for '_').
#include "loadrenum/WhichLoad.h"

#include <gtest/gtest.h>

namespace korvix::loadrenum {
namespace {

// The name is printed for a failing case through PrintTo and also becomes the test's suffix, so it
// has to be unique among the cases and made of letters, digits or underscores.
struct NameCase {
    std::string name;
    QString parameter;
    bool whichLoad;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class WhichLoadName : public testing::TestWithParam<NameCase> {};

TEST_P(WhichLoadName, IsFoundAsTheTestPlanFindsIt)
{
    EXPECT_EQ(NamesWhichLoad(GetParam().parameter), GetParam().whichLoad) << GetParam().parameter.toStdString();
}

// The underscore stands for exactly one character: the blank in "which load" fills it, "WhichLoad"
// offers none, and in "Which__Load" the second underscore falls where the L is due. The null name
// contains nothing to find.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhichLoadName,
    testing::Values(NameCase{"exact", QStringLiteral("Which_Load"), true},
                    NameCase{"otherCase", QStringLiteral("WHICH_load"), true},
                    NameCase{"withinLongerName", QStringLiteral("OLP_Which_Load_2"), true},
                    NameCase{"blankForUnderscore", QStringLiteral("which load"), true},
                    NameCase{"nothingForUnderscore", QStringLiteral("WhichLoad"), false},
                    NameCase{"cutShort", QStringLiteral("Which_Loa"), false},
                    NameCase{"twoCharactersForUnderscore", QStringLiteral("Which__Load"), false},
                    NameCase{"empty", QString(), false}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvix::loadrenum
