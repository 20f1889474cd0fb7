#include "loadrenum/StepExchange.h"
#include "loadrenum/WhichLoad.h"
#include "tsdb/LoadNumberText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvix::loadrenum {
namespace {

// A step given as its rows in display order: {page, place, load}; the name
// of each row says where it came from, so an exchange is visible in names.
struct RowShape {
    int page;
    int place;
    int load;
};

std::vector<LoadRow> makeRows(const std::vector<RowShape>& shapes)
{
    std::vector<LoadRow> rows;
    int i = 0;
    for (const RowShape& s : shapes) {
        LoadRow row;
        row.page = s.page;
        row.place = s.place;
        row.loadNo = s.load;
        row.name = QStringLiteral("N%1").arg(i);
        row.value = QStringLiteral("V%1").arg(i);
        rows.push_back(row);
        ++i;
    }
    return rows;
}

// Every place holds loads 1..loads with `perLoad` rows each.
std::vector<RowShape> uniform(int places, int loads, int perLoad)
{
    std::vector<RowShape> shapes;
    for (int p = 1; p <= places; ++p)
        for (int l = 1; l <= loads; ++l)
            for (int r = 0; r < perLoad; ++r)
                shapes.push_back({1, p, l});
    return shapes;
}

struct PlanCase {
    std::string name;
    std::vector<RowShape> rows;
    int oldLoad;
    int newLoad;
    std::vector<std::pair<int, int>> swaps;  // expected, when accepted
    std::vector<int> unpaired;
    bool refused;
};

class StepExchangePlan : public testing::TestWithParam<PlanCase> {};

TEST_P(StepExchangePlan, PairsRowsOrRefuses)
{
    const PlanCase& c = GetParam();
    const auto rows = makeRows(c.rows);
    const StepExchange plan = StepExchange::plan(7, rows, c.oldLoad, c.newLoad);
    EXPECT_EQ(plan.refused(), c.refused) << (plan.refusal ? plan.refusal->toStdString() : "");
    std::vector<std::pair<int, int>> swaps;
    for (const auto& s : plan.swaps)
        swaps.emplace_back(s.first, s.second);
    EXPECT_EQ(swaps, c.swaps);
    EXPECT_EQ(plan.unpairedRows, c.unpaired);
    if (c.refused) {
        ASSERT_TRUE(plan.refusal);
        EXPECT_TRUE(plan.refusal->contains(QStringLiteral("step 7"))) << plan.refusal->toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepExchangePlan,
    testing::Values(
        PlanCase{"loads1and3of4", uniform(2, 4, 1), 1, 3, {{0, 2}, {4, 6}}, {}, false},
        PlanCase{"adjacentLoads", uniform(2, 2, 1), 1, 2, {{0, 1}, {2, 3}}, {}, false},
        PlanCase{"twoRowsPerLoad", uniform(1, 3, 2), 1, 3, {{0, 4}, {1, 5}}, {}, false},
        PlanCase{"middleLoads", uniform(2, 4, 1), 2, 4, {{1, 3}, {5, 7}}, {}, false},
        PlanCase{"noRowsAtAll", {}, 1, 3, {}, {}, false},
        PlanCase{"oldLoadAbsent", {{1, 1, 2}, {1, 1, 3}}, 1, 3, {}, {}, false},
        // A run of the old load that ends the step has nothing to look at.
        PlanCase{"lastRowRun", {{1, 1, 2}, {1, 1, 3}, {1, 2, 1}}, 1, 3, {}, {2}, false},
        PlanCase{"lastRowRunAfterExchange", {{1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {1, 2, 1}}, 1, 3, {{0, 2}}, {3}, false},
        // A place without the new load: the partner is a row of another place.
        PlanCase{"placeLacksNewLoad", {{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {1, 2, 2}, {1, 2, 3}}, 1, 3, {}, {}, true},
        PlanCase{"partnerIsOtherLoad", {{1, 1, 1}, {1, 1, 2}, {1, 1, 4}}, 1, 3, {}, {}, true},
        PlanCase{"partnerBeyondLastRow", {{1, 1, 1}, {1, 1, 2}}, 1, 3, {}, {}, true},
        PlanCase{"newLoadHasMoreRows", {{1, 1, 1}, {1, 1, 2}, {1, 1, 2}}, 1, 2, {}, {}, true},
        PlanCase{"newLoadRunLongerBefore", {{1, 1, 1}, {1, 1, 3}, {1, 1, 3}}, 1, 2, {}, {}, true},
        // A refusal in a later place drops what was planned for earlier ones.
        PlanCase{"laterPlaceRefused", {{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {2, 1, 2}}, 1, 2, {}, {}, true},
        PlanCase{"samePlaceOtherPage", {{1, 1, 1}, {2, 1, 3}, {2, 1, 3}}, 1, 2, {}, {}, true}),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(StepExchangeApply, ExchangesNamesAndValuesOnlyAndKeepsLoadsByRow)
{
    auto rows = makeRows(uniform(1, 4, 1));
    rows[0].columns = {QVariant(1), QVariant(11)};
    const StepExchange plan = StepExchange::plan(1, rows, 1, 3);
    ASSERT_FALSE(plan.refused());
    plan.applyTo(rows);
    EXPECT_EQ(rows[0].name, QStringLiteral("N2"));
    EXPECT_EQ(rows[0].value, QStringLiteral("V2"));
    EXPECT_EQ(rows[2].name, QStringLiteral("N0"));
    EXPECT_EQ(rows[2].value, QStringLiteral("V0"));
    EXPECT_EQ(rows[1].name, QStringLiteral("N1"));
    EXPECT_EQ(rows[3].name, QStringLiteral("N3"));
    EXPECT_EQ(rows[0].loadNo, 1);
    EXPECT_EQ(rows[2].loadNo, 3);
    EXPECT_EQ(rows[0].columns, (QVariantList{QVariant(1), QVariant(11)}));
}

struct NumberCase {
    std::string name;
    QString text;
    std::optional<int> expected;
};

class LoadNumberParse : public testing::TestWithParam<NumberCase> {};

TEST_P(LoadNumberParse, AcceptsLooseNumbersAndRoundsHalfToEven)
{
    EXPECT_EQ(tsdb::ParseLoadNumber(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadNumberParse,
    testing::Values(NumberCase{"plain", "3", 3}, NumberCase{"blanks", " 2 ", 2}, NumberCase{"sign", "+4", 4},
                    NumberCase{"negative", "-1", -1}, NumberCase{"decimalPoint", "1.", 1},
                    NumberCase{"halfToEvenDown", "2.5", 2}, NumberCase{"halfToEvenUp", "3.5", 4},
                    NumberCase{"leadingPoint", ".6", 1}, NumberCase{"letter", "a", std::nullopt},
                    NumberCase{"empty", "", std::nullopt}, NumberCase{"blank", "  ", std::nullopt},
                    NumberCase{"tooLarge", "1e12", std::nullopt}, NumberCase{"notFinite", "inf", std::nullopt},
                    NumberCase{"trailingText", "1x", std::nullopt}),
    [](const testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

struct WhichLoadCase {
    std::string name;
    QString stored;
    std::optional<QString> after;  // exchanging loads 1 and 3
};

class WhichLoadExchange : public testing::TestWithParam<WhichLoadCase> {};

TEST_P(WhichLoadExchange, NamesThePartnerWhenItNamesOneOfTheLoads)
{
    EXPECT_EQ(ExchangedWhichLoad(GetParam().stored, 1, 3), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhichLoadExchange,
    testing::Values(WhichLoadCase{"oldLoad", "1", "3"}, WhichLoadCase{"newLoad", "3", "1"},
                    WhichLoadCase{"decimalForm", "1.0", "3"}, WhichLoadCase{"leadingZero", "03", "1"},
                    WhichLoadCase{"blanks", " 1 ", "3"}, WhichLoadCase{"otherLoad", "2", std::nullopt},
                    WhichLoadCase{"notWhole", "1.5", std::nullopt}, WhichLoadCase{"zero", "0", std::nullopt},
                    WhichLoadCase{"text", "one", std::nullopt}, WhichLoadCase{"empty", "", std::nullopt}),
    [](const testing::TestParamInfo<WhichLoadCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvix::loadrenum
