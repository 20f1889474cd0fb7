#include "combine/CombinePlan.h"
#include "combine/ItemEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace korvix::combine {
namespace {

using Row = CombinePlan::ReceivingRow;

std::vector<Row> namedSteps(int count)
{
    std::vector<Row> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({QStringLiteral("Step %1").arg(i), i});
    return rows;
}

std::vector<Row> withTail(std::vector<Row> rows, const std::vector<Row>& tail)
{
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

QStringList entries(std::initializer_list<int> numbers)
{
    QStringList list;
    for (int n : numbers)
        list << FormatItemEntry(n, QStringLiteral("x"));
    return list;
}

struct PlanCase {
    std::string name;
    std::vector<Row> receiving;
    QStringList chosen;
    std::set<int> source;
    int sourceStepColumns;
    int sourceValueColumns;
    // expected
    int count;
    std::vector<std::tuple<int, int, int>> copies;  // entry, source, target
    bool overLimit;
    std::optional<int> missingEntry;
    bool refused;
};

constexpr int kStepColumns = 13;
constexpr int kValueColumns = 7;

tsdb::DeclaredLoads loads(int count)
{
    return {true, QString::number(count), count};
}

class CombinePlanning : public testing::TestWithParam<PlanCase> {};

TEST_P(CombinePlanning, ChoosesCopiesOrRefuses)
{
    const PlanCase& c = GetParam();
    CombinePlan::Input input;
    input.receivingName = QStringLiteral("RECV");
    input.sourceName = QStringLiteral("SRC");
    input.receivingSteps = c.receiving;
    input.chosen = c.chosen;
    input.sourceSteps = c.source;
    input.receivingStepColumns = kStepColumns;
    input.receivingValueColumns = kValueColumns;
    input.sourceStepColumns = c.sourceStepColumns;
    input.sourceValueColumns = c.sourceValueColumns;
    input.receivingLoads = input.sourceLoads = loads(2);
    const CombinePlan plan = CombinePlan::plan(input);
    EXPECT_EQ(plan.receivingCount, c.count);
    std::vector<std::tuple<int, int, int>> copies;
    for (const auto& copy : plan.copies)
        copies.emplace_back(copy.entry, copy.source, copy.target);
    EXPECT_EQ(copies, c.copies);
    EXPECT_EQ(plan.overLimit, c.overLimit);
    EXPECT_EQ(plan.missingEntry, c.missingEntry);
    EXPECT_EQ(plan.refused(), c.refused) << (plan.refusal ? plan.refusal->toStdString() : "");
}

const std::vector<Row> kNullTail = {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}};

INSTANTIATE_TEST_SUITE_P(
    Cases, CombinePlanning,
    testing::Values(
        PlanCase{"appendsAfterLastStep", namedSteps(3), entries({2, 1}), {1, 2, 3}, kStepColumns, kValueColumns,
                 3, {{1, 2, 4}, {2, 1, 5}}, false, std::nullopt, false},
        PlanCase{"limitAt36", namedSteps(34), entries({1, 2, 3}), {1, 2, 3}, kStepColumns, kValueColumns,
                 34, {{1, 1, 35}, {2, 2, 36}}, true, std::nullopt, false},
        PlanCase{"alreadyFull", namedSteps(36), entries({1}), {1}, kStepColumns, kValueColumns,
                 36, {}, true, std::nullopt, false},
        PlanCase{"nullRowsAfterNamed", withTail(namedSteps(5), kNullTail), entries({1}), {1}, kStepColumns,
                 kValueColumns, 5, {{1, 1, 6}}, false, std::nullopt, false},
        PlanCase{"sameEntryTwice", namedSteps(2), entries({3, 3}), {3}, kStepColumns, kValueColumns,
                 2, {{1, 3, 3}, {2, 3, 4}}, false, std::nullopt, false},
        // A missing source step ends both the steps and their parameters.
        PlanCase{"missingSourceStepEndsCopy", namedSteps(1), entries({1, 9, 2}), {1, 2}, kStepColumns,
                 kValueColumns, 1, {{1, 1, 2}}, false, 2, false},
        PlanCase{"firstMissingCopiesNothing", namedSteps(1), entries({9}), {1}, kStepColumns, kValueColumns,
                 1, {}, false, 1, false},
        // Empty slots anywhere: every named row is a step, the k-th numbered k.
        PlanCase{"namedAfterNullCounted",
                 withTail(namedSteps(2), {{std::nullopt, std::nullopt}, {QStringLiteral("late"), 3}}),
                 entries({1}), {1}, kStepColumns, kValueColumns, 3, {{1, 1, 4}}, false, std::nullopt, false},
        PlanCase{"namedAfterNullMisnumberedRefused",
                 withTail(namedSteps(2), {{std::nullopt, std::nullopt}, {QStringLiteral("late"), 4}}),
                 entries({1}), {1}, kStepColumns, kValueColumns, 3, {}, false, std::nullopt, true},
        PlanCase{"namedWithoutNumberRefused", withTail(namedSteps(2), {{QStringLiteral("bare"), std::nullopt}}),
                 entries({1}), {1}, kStepColumns, kValueColumns, 3, {}, false, std::nullopt, true},
        PlanCase{"outOfStoredOrderRefused", {{QStringLiteral("a"), 2}, {QStringLiteral("b"), 1}}, entries({1}), {1},
                 kStepColumns, kValueColumns, 2, {}, false, std::nullopt, true},
        PlanCase{"existingNumberRefused", {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 3}}, entries({1}), {1},
                 kStepColumns, kValueColumns, 2, {}, false, std::nullopt, true},
        PlanCase{"fewerSourceStepColumns", namedSteps(1), entries({1}), {1}, kStepColumns - 1, kValueColumns,
                 1, {}, false, std::nullopt, true},
        PlanCase{"fewerSourceValueColumns", namedSteps(1), entries({1}), {1}, kStepColumns, kValueColumns - 1,
                 1, {}, false, std::nullopt, true},
        PlanCase{"moreSourceColumnsTaken", namedSteps(1), entries({1}), {1}, kStepColumns + 2, kValueColumns + 1,
                 1, {{1, 1, 2}}, false, std::nullopt, false},
        // Nothing to copy: a broken receiving program is not refused for it.
        PlanCase{"nothingToCopyNotRefused",
                 withTail(namedSteps(1), {{std::nullopt, std::nullopt}, {QStringLiteral("late"), 5}}), entries({7}),
                 {1}, kStepColumns, kValueColumns, 2, {}, false, 1, false}),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

struct LoadsCase {
    std::string name;
    tsdb::DeclaredLoads receiving;
    tsdb::DeclaredLoads source;
    QString inRefusal;  // empty: accepted
};

class CombinePlanLoads : public testing::TestWithParam<LoadsCase> {};

TEST_P(CombinePlanLoads, RefusesProgramsWithAnotherNumberOfLoads)
{
    CombinePlan::Input input;
    input.receivingName = QStringLiteral("RECV");
    input.sourceName = QStringLiteral("SRC");
    input.receivingSteps = namedSteps(2);
    input.chosen = entries({1});
    input.sourceSteps = {1};
    input.receivingStepColumns = input.sourceStepColumns = kStepColumns;
    input.receivingValueColumns = input.sourceValueColumns = kValueColumns;
    input.receivingLoads = GetParam().receiving;
    input.sourceLoads = GetParam().source;
    const CombinePlan plan = CombinePlan::plan(input);
    if (GetParam().inRefusal.isEmpty()) {
        EXPECT_FALSE(plan.refused()) << plan.refusal->toStdString();
        EXPECT_EQ(plan.copies.size(), 1u);
        return;
    }
    ASSERT_TRUE(plan.refused());
    EXPECT_TRUE(plan.copies.empty());
    EXPECT_TRUE(plan.refusal->contains(GetParam().inRefusal)) << plan.refusal->toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CombinePlanLoads,
    testing::Values(
        LoadsCase{"same", loads(3), loads(3), {}},
        // Compared as numbers, not as the stored texts.
        LoadsCase{"sameWrittenOtherwise", loads(3), {true, QStringLiteral("3.0"), 3}, {}},
        LoadsCase{"different", loads(3), loads(4), "RECV has 3 loads (TOTAL_LOAD_NO), SRC has 4 loads (TOTAL_LOAD_NO)."},
        LoadsCase{"sourceLacksIt", loads(2), {}, "RECV has 2 loads (TOTAL_LOAD_NO), SRC has no number of loads"},
        LoadsCase{"receivingNotANumber", {true, QStringLiteral("two"), std::nullopt}, loads(2),
                  "RECV has the number of loads (TOTAL_LOAD_NO) \"two\", which is not a number, SRC has 2 loads"},
        LoadsCase{"bothLackIt", {}, {}, "RECV has no number of loads (TOTAL_LOAD_NO), SRC has no number"}),
    [](const testing::TestParamInfo<LoadsCase>& info) { return info.param.name; });

struct EntryCase {
    std::string name;
    QString entry;
    int number;
};

class EntryNumbers : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryNumbers, FirstTwoCharactersGiveTheStep)
{
    EXPECT_EQ(EntryStepNumber(GetParam().entry), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryNumbers,
                         testing::Values(EntryCase{"leadingZero", "03 Vout", 3}, EntryCase{"twoDigits", "12 Ripple", 12},
                                         EntryCase{"threeDigitsTakesTwo", "123 x", 12},
                                         EntryCase{"notANumber", "ab c", 0}, EntryCase{"empty", "", 0}),
                         [](const testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

TEST(ItemEntries, AreNumberedWithAtLeastTwoDigits)
{
    EXPECT_EQ(FormatItemEntry(1, QStringLiteral("Vout")), QStringLiteral("01 Vout"));
    EXPECT_EQ(FormatItemEntry(36, QStringLiteral("Ripple")), QStringLiteral("36 Ripple"));
    EXPECT_EQ(FormatItemEntry(5, QString()), QStringLiteral("05 "));
}

}  // namespace
}  // namespace korvix::combine
