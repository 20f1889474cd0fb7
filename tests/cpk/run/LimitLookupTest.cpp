#include "cpk/run/LimitLookup.h"
#include "cpk/run/ParameterCacheBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvix {
namespace {

ParameterRow row(int step, const char* name, int load, const char* value)
{
    return ParameterRow{step, QString::fromLatin1(name), load, QString::fromLatin1(value)};
}

bool isConditionName(const QString& n)
{
    for (const char* p : {"IR", "Vin", "Fin", "Fac"})
        if (n.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

struct Cache {
    CpkWindowState state;
    ElectronicLoads loads;

    // The condition rows as the condition query returns them: the same
    // rows, filtered by name.
    explicit Cache(const std::vector<ParameterRow>& rows) : Cache(rows, conditionRowsOf(rows)) {}

    Cache(const std::vector<ParameterRow>& rows, const std::vector<ParameterRow>& conditionRows)
    {
        loads.resetToDefaults();
        ParameterCacheBuilder builder(state, loads);
        for (const ParameterRow& r : rows)
            builder.addRow(r, false);
        builder.finish();
        for (const ParameterRow& r : conditionRows)
            builder.addConditionRow(r);
    }

    static std::vector<ParameterRow> conditionRowsOf(const std::vector<ParameterRow>& rows)
    {
        std::vector<ParameterRow> conditions;
        for (const ParameterRow& r : rows)
            if (isConditionName(r.ParameterName))
                conditions.push_back(r);
        return conditions;
    }
};

TEST(ParameterCache, StepGroupsStartWhereTheirStepBegins)
{
    Cache c({row(0, "TOTAL_LOAD_NO", 0, "2"), row(0, "MODEL_NAME", 0, "M"), row(0, "Define_Name", 1, "A"),
             row(1, "a", 1, "1"), row(1, "b", 1, "1"), row(1, "c", 1, "1"), row(1, "d", 1, "1"),
             row(2, "e", 1, "1"), row(2, "f", 1, "1")});
    EXPECT_EQ(c.state.stepStart, (std::vector<int>{1, 4, 8, 10}));
    EXPECT_EQ(StepGroupCount(c.state), 3);
    EXPECT_EQ(c.state.parameterCache.size(), 10u);  // position 0 stays empty
    EXPECT_EQ(c.state.parameterCache[8].ParameterName, QStringLiteral("e"));
}

TEST(ParameterCache, GroupsKnowTheirRealStep)
{
    Cache c({row(0, "TOTAL_LOAD_NO", 0, "1"), row(1, "a", 1, "1"), row(3, "b", 1, "1"), row(3, "c", 1, "1")});
    EXPECT_EQ(c.state.stepStart, (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(c.state.groupStep, (std::vector<int>{0, 1, 3}));
}

TEST(ParameterCache, ProgramLevelRowsSetTheLoads)
{
    Cache c({row(0, "TOTAL_LOAD_NO", 0, "3"), row(0, "Define_Name", 1, "+5V main"),
             row(0, "Define_Name", 2, "+12V"), row(1, "Vin", 0, "230")});
    EXPECT_EQ(c.loads.loadCount, 3);
    EXPECT_EQ(c.loads.loadNames[1], QStringLiteral("+5V main"));
    EXPECT_EQ(c.loads.loadNames[2], QStringLiteral("+12V"));
    EXPECT_EQ(c.loads.loadNames[3], QStringLiteral("+12VA"));  // not replaced: the default stays
}

TEST(ParameterCache, FaultKeepsWhatWasCached)
{
    CpkWindowState state;
    ElectronicLoads loads;
    loads.resetToDefaults();
    ParameterCacheBuilder builder(state, loads);
    builder.addRow(row(0, "MODEL_NAME", 0, "M"), false);
    EXPECT_THROW(builder.addRow(row(0, "TOTAL_LOAD_NO", 0, "two"), false), std::invalid_argument);
    EXPECT_EQ(state.parameterCache.size(), 2u);
    EXPECT_EQ(loads.loadCount, 7);
    EXPECT_THROW(builder.addRow(row(0, "Define_Name", 13, "X"), false), std::out_of_range);
    // Without the closing entry no group is complete: no limits at all.
    EXPECT_EQ(StepGroupCount(state), 0);
}

TEST(ParameterCache, NullDefineNameKeepsTheName)
{
    CpkWindowState state;
    ElectronicLoads loads;
    loads.resetToDefaults();
    ParameterCacheBuilder builder(state, loads);
    builder.addRow(row(0, "Define_Name", 2, ""), true);
    EXPECT_EQ(loads.loadNames[2], QStringLiteral("+3.3V"));
}

struct LimitCase {
    const char* name;
    std::vector<ParameterRow> rows;
    const char* item;
    const char* max;
    const char* min;
};

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, LookedUp)
{
    const LimitCase& lc = GetParam();
    Cache c(lc.rows);
    const LimitPair limits = LookUpLimits(c.state, QString::fromLatin1(lc.item));
    EXPECT_EQ(limits.Max, QString::fromLatin1(lc.max));
    EXPECT_EQ(limits.Min, QString::fromLatin1(lc.min));
}

const std::vector<ParameterRow> kStep2Limits = {row(0, "TOTAL_LOAD_NO", 0, "2"), row(1, "Vin", 0, "230"),
                                                row(2, "Vo_Max", 1, "5.25"), row(2, "Vo_Min", 1, "4.75"),
                                                row(3, "Vo_Max", 1, "9")};

const std::vector<ParameterRow> kStep2Missing = {
    row(0, "TOTAL_LOAD_NO", 0, "1"), row(1, "Vo_Max", 1, "5.5"),  row(1, "Vo_Min", 1, "4.5"),
    row(3, "Vo_Max", 1, "12.5"),     row(3, "Vo_Min", 1, "11.5"), row(4, "Vo_Max", 1, "4"),
    row(4, "Vo_Min", 1, "3")};

INSTANTIATE_TEST_SUITE_P(
    Items, Limits,
    testing::Values(
        LimitCase{"found", kStep2Limits, "Vo_3_2_1", "5.25", "4.75"},
        LimitCase{"otherLoad", kStep2Limits, "Vo_3_2_2", "*", "*"},
        LimitCase{"noConditionDigit", kStep2Limits, "Vo_2_1", "5.25", "4.75"},
        LimitCase{"nextStepNotLookedAt",
                  {row(0, "X", 0, "1"), row(1, "Vo_Min", 1, "1"), row(2, "Vo_Max", 1, "2")}, "Vo_1_1",
                  "*", "1"},
        LimitCase{"emptyValue", {row(0, "X", 0, ""), row(1, "Vo_Max", 1, ""), row(1, "Vo_Min", 1, "1")},
                  "Vo_1_1", "*", "1"},
        LimitCase{"valueNotANumber",
                  {row(0, "X", 0, ""), row(1, "Vo_Max", 1, "n/a"), row(1, "Vo_Min", 1, "1")}, "Vo_1_1",
                  "*", "1"},
        LimitCase{"laterRowWins",
                  {row(0, "X", 0, ""), row(1, "Vo_Max", 1, "1"), row(1, "Vo_Max2", 1, "3")}, "Vo_1_1", "3",
                  "*"},
        LimitCase{"prefixIsCaseSensitive", kStep2Limits, "vo_3_2_1", "*", "*"},
        LimitCase{"programLevelOnly", {row(0, "Vo_Max", 1, "1"), row(0, "Vo_Min", 1, "0")}, "Vo_0_1", "*",
                  "*"},
        LimitCase{"stepBeyondLastGroup", kStep2Limits, "Vo_1_9_1", "*", "*"},
        LimitCase{"oneUnderscore", kStep2Limits, "Vo_2", "*", "*"},
        LimitCase{"noUnderscore", kStep2Limits, "Vo", "*", "*"},
        LimitCase{"stepNotANumber", kStep2Limits, "Vo_x_1", "*", "*"},
        LimitCase{"bothInOneName", {row(0, "X", 0, ""), row(1, "Vo_MaxMin", 1, "4")}, "Vo_1_1", "4", "4"},
        // Step 2 has no cached rows: it has no limits, and step 3 keeps its own.
        LimitCase{"stepWithoutRowsHasNone", kStep2Missing, "Vo_1_2_1", "*", "*"},
        LimitCase{"stepAfterAMissingOneKeepsItsLimits", kStep2Missing, "Vo_1_3_1", "12.5", "11.5"},
        LimitCase{"lastStepAfterAMissingOne", kStep2Missing, "Vo_1_4_1", "4", "3"},
        LimitCase{"noProgramLevelRows", {row(2, "Vo_Max", 1, "5")}, "Vo_1_2_1", "5", "*"}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// Step 2 of a program with two loads: two input conditions.
const std::vector<ParameterRow> kConditions = {
    row(0, "TOTAL_LOAD_NO", 0, "2"), row(1, "Vin", 0, "100"),
    row(2, "Vin", 0, "115"),         row(2, "Fin", 0, "60"),
    row(2, "Vin2", 0, "230"),        row(2, "Fin2", 0, "50"),
    row(2, "Fac", 0, "47"),          row(2, "Fac2", 0, "63"),
    row(2, "IR1", 1, "2.5"),         row(2, "IR1", 2, "1.0"),
    row(2, "IR2", 1, "0.5"),         row(2, "IR2", 2, "0.25"),
    row(2, "IR1_Long", 1, "9"),  // six characters or more: not a condition row
};

struct ConditionCase {
    const char* name;
    const char* item;
    const char* vin;
    const char* fin;
    const char* load1;
    const char* load2;
};

class StepConditionsOfStepTwo : public testing::TestWithParam<ConditionCase> {};

TEST_P(StepConditionsOfStepTwo, TakeTheRowsOfTheItemsCondition)
{
    const ConditionCase& cc = GetParam();
    Cache c(kConditions);
    const StepConditions sc = GetStepConditions(c.state, c.loads, QString::fromLatin1(cc.item));
    EXPECT_EQ(sc.Vin, QString::fromLatin1(cc.vin));
    EXPECT_EQ(sc.Fin, QString::fromLatin1(cc.fin));
    EXPECT_EQ(sc.LoadSetting[1], QString::fromLatin1(cc.load1));
    EXPECT_EQ(sc.LoadSetting[2], QString::fromLatin1(cc.load2));
}

INSTANTIATE_TEST_SUITE_P(
    Items, StepConditionsOfStepTwo,
    testing::Values(
        // No condition digit: the last input rows and the first load setting win.
        ConditionCase{"withoutConditionDigit", "Vo_A_2_1", "230", "50", "2.5", "1.0"},
        // Every "Vi" row sets Vin, the last wins; "Fac" comes after the "Fi" rows.
        ConditionCase{"conditionOneTakesFac", "Vo_1_2_1", "230", "47", "2.5", "1.0"},
        ConditionCase{"conditionTwoTakesRowsNamingTheDigit", "Vo_2_2_1", "230", "63", "0.5", "0.25"}),
    [](const testing::TestParamInfo<ConditionCase>& info) { return std::string(info.param.name); });

// Condition rows that come out of step order: each step's rows are found,
// and within a step the order they came in decides (the last input row, the
// first load setting without a condition digit, the last with one).
TEST(StepConditions, RowsOutOfStepOrderKeepTheirOrderWithinTheirStep)
{
    const Cache cache({row(0, "TOTAL_LOAD_NO", 0, "2")},
                      {row(2, "Vin", 0, "115"), row(1, "Vin", 0, "100"), row(2, "IR1", 1, "2.5"), row(3, "Vin", 0, "400"),
                       row(2, "Vin", 0, "230"), row(1, "IR1", 1, "7"), row(2, "IR1", 1, "9")});
    const struct {
        const char* item;
        const char* vin;
        const char* load1;
    } cases[] = {{"Vo_A_2_1", "230", "2.5"}, {"Vo_1_2_1", "230", "9"}, {"Vo_A_1_1", "100", "7"},
                 {"Vo_A_3_1", "400", "0.000"}, {"Vo_A_4_1", "0.000", "0.000"}};
    for (const auto& c : cases) {
        const StepConditions sc = GetStepConditions(cache.state, cache.loads, QString::fromLatin1(c.item));
        EXPECT_EQ(sc.Vin, QString::fromLatin1(c.vin)) << c.item;
        EXPECT_EQ(sc.LoadSetting[1], QString::fromLatin1(c.load1)) << c.item;
    }
}

TEST(StepConditions, StartValuesForFewerThanThreeConditionRows)
{
    Cache c({row(0, "TOTAL_LOAD_NO", 0, "2"), row(1, "Vin", 0, "230"), row(1, "IR1", 1, "3")});
    const StepConditions sc = GetStepConditions(c.state, c.loads, QStringLiteral("Vo_1_1_1"));
    EXPECT_EQ(sc.Vin, QStringLiteral("0.000"));
    EXPECT_EQ(sc.Fin, QStringLiteral("0.000"));
    EXPECT_EQ(sc.LoadSetting[1], QStringLiteral("0.000"));
    EXPECT_EQ(sc.LoadSetting[2], QStringLiteral("0.000"));
    EXPECT_TRUE(sc.LoadSetting[3].isEmpty());  // beyond loadCount: empty
}

TEST(StepConditions, LoadsBeyondTheCountAreIgnored)
{
    std::vector<ParameterRow> rows = kConditions;
    rows.push_back(row(2, "IR1", 3, "7"));
    Cache c(rows);
    const StepConditions sc = GetStepConditions(c.state, c.loads, QStringLiteral("Vo_1_2_1"));
    EXPECT_TRUE(sc.LoadSetting[3].isEmpty());
}

}  // namespace
}  // namespace korvix
