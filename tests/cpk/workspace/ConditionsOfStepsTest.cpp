#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <QVariant>
#include <gtest/gtest.h>

#include <set>
#include <vector>

// A run with limits of its own reads of the program only its loads and the
// conditions of the steps its items name; for those items it must give what
// the whole read gives, on every kind of cached row.
namespace korvix {
namespace {

struct CachedRow {
    QVariant step;
    const char* name;
    QVariant load;
    const char* value;
};

std::vector<CachedRow> programLevel()
{
    return {{0, "TOTAL_LOAD_NO", 0, "2"}, {0, "MODEL_NAME", 0, "M"}, {0, "Define_Name", 1, "A"},
            {0, "Define_Name", 2, "B"}};
}

// Steps 1 and 2 with conditions of their own, IR rows of both condition numbers.
std::vector<CachedRow> twoSteps()
{
    std::vector<CachedRow> rows = programLevel();
    rows.insert(rows.end(), {{1, "Vin", 0, "230"}, {1, "Fin", 0, "50"}, {1, "IR1", 1, "1"}, {1, "IR1", 2, "2"},
                             {1, "Vo_Max", 1, "5.5"}, {2, "Vin", 0, "231"}, {2, "Fin", 0, "60"}, {2, "IR1", 1, "3"},
                             {2, "IR2", 1, "4"}, {2, "IR1", 2, "5"}, {2, "Vo_Max", 1, "5.5"}});
    return rows;
}

std::vector<CachedRow> with(std::vector<CachedRow> rows, const std::vector<CachedRow>& more)
{
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

struct ConditionsCase {
    const char* name;
    std::vector<CachedRow> rows;
    std::set<int> steps;
    QStringList items;  // of the steps read
    const char* firstItemVin;  // what the whole read gives the first item
};

void PrintTo(const ConditionsCase& c, std::ostream* out)
{
    *out << c.name;
}

const QStringList kItemsOfStep2{"Vo_2_2_1", "Vo_x_2_2", "Vo_1_2_1"};

const ConditionsCase kCases[] = {
    {"regular", with(twoSteps(), {{3, "Vin", 0, "232"}}), {2}, kItemsOfStep2, "231"},
    {"aStepTheProgramLacks", twoSteps(), {2, 9}, {"Vo_1_9_1", "Vo_1_2_1"}, "0.000"},
    {"otherStepsMakeUpTheThreeRows",
     with(programLevel(), {{1, "Vin", 0, "230"}, {1, "Fin", 0, "50"}, {2, "Vin", 0, "231"}}), {2}, {"Vo_1_2_1"}, "231"},
    {"twoConditionRowsInTheProgram", with(programLevel(), {{1, "Vin", 0, "230"}, {2, "Vin", 0, "231"}}), {2},
     {"Vo_1_2_1"}, "0.000"},
    {"namesInAnotherCaseCount", with(programLevel(), {{1, "vin", 0, "230"}, {1, "fin", 0, "50"}, {2, "Vin", 0, "231"}}),
     {2}, {"Vo_1_2_1"}, "231"},
    {"longNamesDoNotCount", with(programLevel(), {{1, "Vin_AC", 0, "230"}, {1, "Fin", 0, "50"}, {2, "Vin", 0, "231"}}),
     {2}, {"Vo_1_2_1"}, "0.000"},
    {"aStepWrittenAsText", with(twoSteps(), {{QStringLiteral("x"), "Vin", 0, "9"}}), {2}, kItemsOfStep2, "0.000"},
    {"aNullStep", with(twoSteps(), {{QVariant(), "Vin", 0, "9"}}), {2}, kItemsOfStep2, "0.000"},
    {"aStepBetweenWholeNumbers", with(twoSteps(), {{1.6, "Vin", 0, "299"}}), {2}, kItemsOfStep2, "299"},
    {"aWholeStepStoredAsReal", with(twoSteps(), {{2.0, "Vin", 0, "299"}}), {2}, kItemsOfStep2, "299"},
    {"aLoadWrittenAsText", with(twoSteps(), {{1, "IR1", QStringLiteral("2"), "7"}}), {2}, kItemsOfStep2, "231"},
    {"aLoadThatIsNoNumber", with(twoSteps(), {{1, "IR1", QStringLiteral("two"), "7"}}), {2}, kItemsOfStep2, "0.000"},
    {"aNullLoad", with(twoSteps(), {{1, "IR1", QVariant(), "7"}}), {2}, kItemsOfStep2, "231"},
    {"aLoadCountThatIsNoNumber", with(twoSteps(), {{0, "TOTAL_LOAD_NO", 0, "two"}}), {2}, kItemsOfStep2, "0.000"},
    {"aLoadNameOfLoad13", with(twoSteps(), {{0, "Define_Name", 13, "N"}}), {2}, kItemsOfStep2, "0.000"},
};

// What a read leaves for the items: the loads, every item's conditions, the messages.
struct Conditions {
    int loadCount = 0;
    QStringList loadNames;
    QStringList items;  // "Vin Fin setting 1 .. setting 12" per item
    QStringList messages;
    bool operator==(const Conditions&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Conditions& c)
{
    return out << "loads " << c.loadCount << " (" << c.loadNames.join(",").toStdString() << "), items ["
               << c.items.join(" | ").toStdString() << "], messages [" << c.messages.join(" | ").toStdString() << "]";
}

class ConditionsOfSteps : public testing::TestWithParam<ConditionsCase> {
protected:
    void SetUp() override
    {
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("CREATE TABLE TPInformation (\"Test Step Index\", \"Show_Page\", \"Show_Page_Index\", "
                                  "\"Show_Extra\", \"Parameter Name\", \"Load No\", \"Value\", \"TPName\" TEXT)"));
        // Another program's rows around the program's: only PX's are read.
        qa.execute(QStringLiteral("INSERT INTO TPInformation VALUES (2, 0, 0, 0, 'Vin', 0, 'other', 'PY')"));
        for (const CachedRow& row : GetParam().rows)
            qa.execute(QStringLiteral("INSERT INTO TPInformation VALUES (?, 0, 0, 0, ?, ?, ?, 'PX')"),
                       {row.step, QString::fromLatin1(row.name), row.load, QString::fromLatin1(row.value)});
        qa.execute(QStringLiteral("INSERT INTO TPInformation VALUES ('y', 0, 0, 0, 'Vin', 'z', 'other', 'PY')"));
        QaDatabase::indexProgramCache(qa);
        controls.program = QStringLiteral("px");  // in another case, as the box may hold it
    }
    Conditions read(const std::function<void()>& load)
    {
        ElectronicLoads::instance().resetToDefaults();
        dialogs.shown.clear();
        load();
        Conditions c;
        c.loadCount = ws.loads().loadCount;
        for (const QString& name : ws.loads().loadNames)
            c.loadNames << name;
        for (const QString& item : GetParam().items) {
            const StepConditions s = ws.GetStepConditions(item);
            QStringList texts{s.Vin, s.Fin};
            for (int load = 1; load <= ElectronicLoads::kMaxLoads; ++load)
                texts << s.LoadSetting[load];
            c.items << texts.join(QLatin1Char(' '));
        }
        c.messages = dialogs.texts();
        return c;
    }

    test::ScopedTestRoot root;
    test::ScriptedDialogs dialogs;
    CpkValueControls controls;
    CpkWorkspace ws{controls};
};

TEST_P(ConditionsOfSteps, AgreeWithTheWholeReadForTheItemsOfTheSteps)
{
    const Conditions whole = read([this] { ws.LoadParameterCache(); });
    const Conditions ofSteps = read([this] { ws.LoadConditionsOfSteps(GetParam().steps); });
    EXPECT_EQ(ofSteps, whole);
    ASSERT_FALSE(whole.items.isEmpty());
    EXPECT_EQ(whole.items.first().section(QLatin1Char(' '), 0, 0), QString::fromLatin1(GetParam().firstItemVin))
        << whole;
}

INSTANTIATE_TEST_SUITE_P(Rows, ConditionsOfSteps, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConditionsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
