// The table Adjust Load writes, record by record in stored order as pxlib
// reads it, against an expectation worked out here from the rows the
// program was built with: the records no step reads stay where they were,
// then each step's load rows follow in display order, exchanged.
#include "ProgramFiles.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "loadrenum/RenumberLoad.h"
#include "tsdb/TestProgramCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace korvix::loadrenum {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using tsdb::ParameterRow;
using tsdb::ProgramDescription;

constexpr int kSteps = 4;
constexpr int kOld = 1;
constexpr int kNew = 3;

std::string text(const QVariant& v)
{
    return v.isNull() || v.toString().isEmpty() ? "<null>" : v.toString().toStdString();
}

std::vector<std::string> asPxlib(const ParameterRow& r)
{
    return {std::to_string(r.step), std::to_string(r.showPage), std::to_string(r.showPageIndex),
            std::to_string(r.extra), r.name.toStdString(), std::to_string(r.loadNo), text(r.value)};
}

ParameterRow loadRow(int step, int page, int place, int load, QVariant value = {})
{
    const QString name = QStringLiteral("P%1I%2L%3").arg(page).arg(place).arg(load);
    if (!value.isValid())
        value = QStringLiteral("v%1.%2.%3.%4").arg(step).arg(page).arg(place).arg(load);
    return {step, page, place, 0, name, load, value};
}

// Stored in an order the display order is not: places and loads reversed,
// the rows without a load between them.
ProgramDescription fixture(const QString& name)
{
    ProgramDescription p;
    p.name = name;
    for (int s = 1; s <= kSteps; ++s)
        p.steps.push_back(tsdb::StepDescription{QStringLiteral("S%1").arg(s), QString()});
    p.parameters = {
        {0, 0, 0, 0, QStringLiteral("TOTAL_LOAD_NO"), 0, QStringLiteral("4")},
        {0, 0, 1, 0, QStringLiteral("Define_Name"), 3, QStringLiteral("LOAD3")},
        {0, 0, 1, 0, QStringLiteral("Define_Name"), 1, QStringLiteral("LOAD1")},
        {0, 0, 1, 0, QStringLiteral("Define_Name"), 2, QStringLiteral("LOAD2")},
    };
    // Step 1: both loads at two places, on two pages.
    for (int page = 2; page >= 1; --page)
        for (int place = 2; place >= 1; --place)
            for (int load = 4; load >= 1; --load)
                p.parameters.push_back(loadRow(1, page, place, load));
    p.parameters.push_back({1, 1, 0, 0, QStringLiteral("Which_Load"), 0, QStringLiteral("1")});
    p.parameters.push_back({1, 1, 0, 0, QStringLiteral("Delay"), 0, QStringLiteral("3")});
    // Step 2: place 1 without the old load, place 2 without either; a
    // Which_Load written otherwise, and one naming a third load.
    for (int load : {4, 3, 2})
        p.parameters.push_back(loadRow(2, 1, 1, load));
    for (int load : {2, 4})
        p.parameters.push_back(loadRow(2, 1, 2, load));
    p.parameters.push_back({2, 1, 0, 0, QStringLiteral("OLP which load"), 0, QStringLiteral("3.0")});
    p.parameters.push_back({2, 1, 0, 0, QStringLiteral("Which_Load"), 0, QStringLiteral("2")});
    // Step 3: no load rows at all. Step 4: a last place holding the old load
    // only, which ends the step without partners.
    p.parameters.push_back({3, 1, 0, 0, QStringLiteral("Vin"), 0, QStringLiteral("230")});
    p.parameters.push_back(loadRow(4, 1, 2, kOld));
    for (int load = 4; load >= 1; --load)
        p.parameters.push_back(loadRow(4, 1, 1, load));
    // A step number beyond the program's steps: no step reads it.
    p.parameters.push_back(loadRow(9, 1, 1, kOld));
    p.parameters.push_back(loadRow(9, 1, 1, kNew));
    // One Null value among the rows exchanged.
    for (ParameterRow& r : p.parameters)
        if (r.step == 1 && r.showPage == 1 && r.showPageIndex == 2 && r.loadNo == kNew)
            r.value = QVariant();
    return p;
}

bool readByAStep(const ParameterRow& r)
{
    return r.loadNo != 0 && r.step >= 0 && r.step <= kSteps;
}

std::string whichLoadAfter(const ParameterRow& r)
{
    const std::string stored = text(r.value);
    if (r.loadNo != 0 || r.step < 1 || r.step > kSteps || !r.name.contains(QStringLiteral("load"), Qt::CaseInsensitive)
        || !r.name.contains(QStringLiteral("which"), Qt::CaseInsensitive))
        return stored;
    const std::map<std::string, std::string> exchanged = {{"1", "3"}, {"1.0", "3"}, {"3", "1"}, {"3.0", "1"}};
    const auto found = exchanged.find(stored);
    return found == exchanged.end() ? stored : found->second;
}

// A row of the old or the new load takes the name and value of the row of
// the other one at the same place, the same how-manieth among that load's
// rows there; a row without such a partner keeps its own.
Rows expectedStoredOrder(const std::vector<ParameterRow>& rows)
{
    Rows out;
    for (const ParameterRow& r : rows)
        if (!readByAStep(r)) {
            auto shown = asPxlib(r);
            shown[6] = whichLoadAfter(r);
            out.push_back(shown);
        }
    for (int step = 0; step <= kSteps; ++step) {
        std::vector<ParameterRow> ofStep;
        for (const ParameterRow& r : rows)
            if (readByAStep(r) && r.step == step)
                ofStep.push_back(r);
        std::stable_sort(ofStep.begin(), ofStep.end(), [](const ParameterRow& a, const ParameterRow& b) {
            return std::tie(a.showPage, a.showPageIndex, a.loadNo) < std::tie(b.showPage, b.showPageIndex, b.loadNo);
        });
        const auto ordinal = [&](std::size_t i) {
            return std::count_if(ofStep.begin(), ofStep.begin() + std::ptrdiff_t(i), [&](const ParameterRow& r) {
                return r.showPage == ofStep[i].showPage && r.showPageIndex == ofStep[i].showPageIndex
                    && r.loadNo == ofStep[i].loadNo;
            });
        };
        for (std::size_t i = 0; i < ofStep.size(); ++i) {
            ParameterRow shown = ofStep[i];
            if (shown.loadNo == kOld || shown.loadNo == kNew) {
                const int other = shown.loadNo == kOld ? kNew : kOld;
                for (std::size_t j = 0; j < ofStep.size(); ++j)
                    if (ofStep[j].showPage == shown.showPage && ofStep[j].showPageIndex == shown.showPageIndex
                        && ofStep[j].loadNo == other && ordinal(j) == ordinal(i)) {
                        shown.name = ofStep[j].name;
                        shown.value = ofStep[j].value;
                    }
            }
            out.push_back(asPxlib(shown));
        }
    }
    return out;
}

// A keyed table holds its records in key order whatever order they come in.
Rows inKeyOrder(Rows rows)
{
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        const auto key = [](const std::vector<std::string>& r) {
            return std::make_tuple(std::stoi(r[0]), std::stoi(r[1]), std::stoi(r[2]), std::stoi(r[3]), r[4],
                                   std::stoi(r[5]));
        };
        return key(a) < key(b);
    });
    return rows;
}

struct OrderCase {
    std::string name;
    bool keyed;
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class AdjustLoadStoredOrder : public testing::TestWithParam<OrderCase> {
protected:
    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
    test::ScriptedDialogs m_dialogs;
};

TEST_P(AdjustLoadStoredOrder, MatchesTheExpectedRecordsInStoredOrder)
{
    ProgramDescription program = fixture(QStringLiteral("ORDER"));
    program.keyed = GetParam().keyed;
    tsdb::BuildTestSystem(m_home, {{program}, {}});
    const QString folder = tsdb::ProgramFolder(m_home, program.name);
    const Rows before = test::tableRows(folder, QStringLiteral("4100_Func_DataValue.DB"));

    RenumberLoad renumber;
    const auto result = renumber.Adjust({QString(), program.name, m_home, QString::number(kOld), QString::number(kNew)});
    ASSERT_EQ(result.outcome, RenumberLoad::Outcome::Done) << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(result.whichLoadChanged(), 2);

    Rows expected = expectedStoredOrder(program.parameters);
    if (program.keyed)
        expected = inKeyOrder(expected);
    const Rows after = test::tableRows(folder, QStringLiteral("4100_Func_DataValue.DB"));
    ASSERT_EQ(after.size(), expected.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], expected[i]) << "record " << i;
    EXPECT_NE(after, program.keyed ? inKeyOrder(before) : before);
}

INSTANTIATE_TEST_SUITE_P(Tables, AdjustLoadStoredOrder,
                         testing::Values(OrderCase{"unkeyed", false}, OrderCase{"keyed", true}),
                         [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvix::loadrenum
