#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/DateText.h"
#include "cpk/grid/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace korvix {
namespace {

using test::CpkTestSystem;

const QDate kDay(2010, 1, 5);

// Controls that let a test act at the start of item j, as a user would
// press Esc while the run lets events through. The run moves the progress
// bar once before each item, after it has written "Cpk OK".
class RunControls : public CpkValueControls {
public:
    std::function<void(int item)> atItem;
    std::function<void(const QString& text)> atInformation;
    std::vector<int> progressValues;  // every value of the bar during computing and loading
    void setInformation(const QString& text) override
    {
        CpkValueControls::setInformation(text);
        if (text == QLatin1String("Cpk OK") && caption == QLatin1String("Stop"))
            m_item = 0;
        if (atInformation)
            atInformation(text);
    }
    void setProgress(int value, int maximum) override
    {
        CpkValueControls::setProgress(value, maximum);
        if (maximum > 0)
            progressValues.push_back(value);
        if (atItem && maximum > 0 && info.startsWith(QLatin1String("Cpk")))
            atItem(++m_item);
    }

private:
    int m_item = 0;
};

class CpkRun : public testing::Test {
protected:
    void SetUp() override { ElectronicLoads::instance().resetToDefaults(); }

    // Program P: 2 steps x 2 loads; limits 5*load +- 0.5.
    void prepare(int records, const std::function<QVariant(int, int)>& value, QStringList columns = {})
    {
        system.addProgram(QStringLiteral("PS"), 2, 2);
        if (columns.isEmpty())
            columns = test::itemColumns(2, 2);
        system.addLog(QStringLiteral("PS"), kDay, 1, columns, records, value);
        system.build();
        system.cache({QStringLiteral("PS")});
        ws.OpenWorkspace();
        controls.program = QStringLiteral("PS");
        controls.fromDate = controls.toDate = DateText::format(kDay);
    }
    // Item c centred on its load's nominal, spread 0.05 (Cpk ~3.3); the first
    // record is the oldest.
    static QVariant good(int r, int c)
    {
        const int load = c % 2 + 1;
        return 5.0 * load + ((r % 5) - 2) * 0.05 + r * 1e-6;
    }
    QString out(int row, int col) { return ws.dataShow().textAt(row, col); }

    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    RunControls controls;
    CpkWorkspace ws{controls};
};

TEST_F(CpkRun, FortyRecordsSampleSizeThirty)
{
    prepare(40, good);
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    EXPECT_TRUE(dialogs.shown.empty());
    const int g = 2, L = 14;
    EXPECT_EQ(ws.state().lastHeaderRow, L);
    EXPECT_EQ(ws.dataShow().rows(), L + 30 + 1);
    EXPECT_EQ(ws.dataShow().cols(), 5);
    EXPECT_EQ(out(0, 1), QStringLiteral("Vo_1_1_1"));
    EXPECT_EQ(out(0, 4), QStringLiteral("Vo_1_2_2"));
    EXPECT_EQ(out(L + 1, 1), QStringLiteral("4.9"));         // the oldest record first
    EXPECT_EQ(out(L + 30, 1), QString::number(good(29, 0).toDouble(), 'g', 15));
    EXPECT_EQ(out(g + 11, 1), QStringLiteral("5.5"));        // USL as found
    EXPECT_EQ(out(L, 2), QStringLiteral("9.5"));             // LSL of load 2
    EXPECT_EQ(out(g + 10, 2), QStringLiteral("10.000"));     // SL
    EXPECT_EQ(out(1, 1), QStringLiteral("230"));
    EXPECT_EQ(out(2, 1), QStringLiteral("50"));
    EXPECT_EQ(out(3, 1), QStringLiteral("0.5"));             // IR1 of load 1
    EXPECT_EQ(out(4, 1), QStringLiteral("1"));
    EXPECT_EQ(out(3, 0), QStringLiteral("L1"));              // the program's load names
    EXPECT_EQ(out(g + 7, 1), QStringLiteral("5.100029"));    // Max, plain text
    EXPECT_EQ(controls.info, QStringLiteral("Cpk OK"));
    EXPECT_EQ(ws.dataShow().cell(1, 1).backColor, CpkWorkspace::kConditionBack);
    EXPECT_EQ(ws.dataShow().cell(g + 3, 1).foreColor, CpkWorkspace::kResultFore);
    EXPECT_EQ(controls.caption, QStringLiteral("Run"));
    EXPECT_EQ(controls.tag, QStringLiteral("1"));
    EXPECT_TRUE(controls.runEnabled && controls.saveEnabled && controls.adjustEnabled);
    EXPECT_TRUE(ws.dataShow().redraw());
    EXPECT_EQ(controls.progressMaximum, 0);
}

// The Run button's roles: "starting" while the logs load, "running" from
// the first item on, "idle" at the end.
// Samples as a log holds them need 17 digits; the result grid shows 15. Each
// number kept beside its text is what the text reads as, so the run, an
// edit's re-evaluation and the texts agree, and no sample text is read again.
TEST_F(CpkRun, NumbersBesideTheTextsAreWhatTheTextsReadAs)
{
    prepare(30, [](int r, int c) { return 5.0 * (c % 2 + 1) + std::sin(r * 7.0 + c) * 0.05; });
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    const GridModel& input = ws.dataInput();
    const GridModel& grid = ws.dataShow();
    const int L = ws.state().lastHeaderRow;
    const int g = ElectronicLoads::instance().loadCount;
    for (int k = 1; k <= 30; ++k) {
        const GridModel::Cell& loaded = input.cell(k, 1);
        ASSERT_TRUE(loaded.number.has_value());
        EXPECT_EQ(*loaded.number, NumberText::toNumber(loaded.text()));
        const GridModel::Cell& shown = grid.cell(L + k, 1);
        ASSERT_TRUE(shown.number.has_value());
        EXPECT_EQ(*shown.number, NumberText::toNumber(shown.text())) << shown.text().toStdString();
        EXPECT_LE(shown.text().size(), loaded.text().size());
    }
    for (const int row : {g + 7, g + 8})
        EXPECT_EQ(*grid.cell(row, 1).number, NumberText::toNumber(grid.textAt(row, 1)));

    // Re-evaluating the column from its (shorter) texts changes nothing the
    // grid shows but what the texts' rounding changes.
    const QString cpk = grid.textAt(g + 3, 1);
    ws.state().editRow = L + 1;
    ws.state().editColumn = 1;
    ws.ReevaluateColumn();
    EXPECT_EQ(grid.textAt(g + 3, 1), cpk);
}

TEST_F(CpkRun, ButtonStatesThroughTheRun)
{
    prepare(10, good);
    struct Seen {
        QString caption, tag;
        bool run, save, adjust;
    };
    std::vector<std::pair<QString, Seen>> seen;
    controls.atInformation = [&](const QString& text) {
        seen.push_back({text, {controls.caption, controls.tag, controls.runEnabled, controls.saveEnabled,
                               controls.adjustEnabled}});
    };
    controls.atItem = [&](int item) {
        if (item == 1)
            seen.push_back({QStringLiteral("item 1"), {controls.caption, controls.tag, controls.runEnabled,
                                                      controls.saveEnabled, controls.adjustEnabled}});
    };
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, QString());  // what an earlier job said goes first
    EXPECT_EQ(seen[1].first, QStringLiteral("Reading data from PS_20100105_1.db ..."));
    EXPECT_EQ(seen[1].second.caption, QStringLiteral("Run"));
    EXPECT_EQ(seen[1].second.tag, QStringLiteral("1"));
    EXPECT_FALSE(seen[1].second.run || seen[1].second.save || seen[1].second.adjust);
    const auto item = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.first == "item 1"; });
    ASSERT_NE(item, seen.end());
    EXPECT_EQ(item->second.caption, QStringLiteral("Stop"));
    EXPECT_EQ(item->second.tag, QStringLiteral("2"));
    EXPECT_TRUE(item->second.run);
    EXPECT_FALSE(item->second.save || item->second.adjust);
    EXPECT_EQ(controls.caption, QStringLiteral("Run"));
    EXPECT_EQ(controls.tag, QStringLiteral("1"));
    EXPECT_TRUE(controls.runEnabled && controls.saveEnabled && controls.adjustEnabled);
}

TEST_F(CpkRun, FewerRecordsThanTheSampleSize)
{
    prepare(20, good);
    ws.OnRunClicked();
    EXPECT_EQ(ws.dataShow().rows(), 14 + 20 + 1);
}

TEST_F(CpkRun, ItemsWithoutLimitsGetNoColumn)
{
    prepare(10, good, {"Vo_1_1_1", "Xx_1_1_1", "Vo_1_9_1", "Vo_1_2_2"});
    ws.OnRunClicked();
    EXPECT_EQ(ws.dataShow().cols(), 3);
    EXPECT_EQ(out(0, 1), QStringLiteral("Vo_1_1_1"));
    EXPECT_EQ(out(0, 2), QStringLiteral("Vo_1_2_2"));
}

// Step 2 has no parameter rows: its items have no limits, and step 3's
// items keep their own limits (centre 5 * load) instead of taking none.
TEST_F(CpkRun, StepWithoutRowsShiftsNoLimits)
{
    auto& program = system.addProgram(QStringLiteral("PS"), 3, 2);
    std::erase_if(program.parameters, [](const tsdb::ParameterRow& r) { return r.step == 2; });
    system.addLog(QStringLiteral("PS"), kDay, 1, test::itemColumns(3, 2), 30, good);
    system.build();
    system.cache({QStringLiteral("PS")});
    ws.OpenWorkspace();
    controls.program = QStringLiteral("PS");
    controls.fromDate = controls.toDate = DateText::format(kDay);
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    EXPECT_EQ(ws.dataShow().cols(), 5);
    const int g = 2, L = 14;
    EXPECT_EQ(out(0, 3), QStringLiteral("Vo_1_3_1"));
    EXPECT_EQ(out(g + 11, 3), QStringLiteral("5.5"));
    EXPECT_EQ(out(L, 4), QStringLiteral("9.5"));
    EXPECT_EQ(out(1, 3), QStringLiteral("230"));
    EXPECT_EQ(controls.info, QStringLiteral("Cpk OK"));
}

TEST_F(CpkRun, FailingItemIsMarked)
{
    // Item 2 spreads over its whole tolerance.
    prepare(30, [](int r, int c) { return c == 1 ? QVariant(10.0 + ((r % 5) - 2) * 0.3) : good(r, c); });
    ws.OnRunClicked();
    const int g = 2;
    EXPECT_EQ(ws.dataShow().cell(g + 3, 2).backColor, CpkWorkspace::kFailedBack);
    EXPECT_EQ(ws.dataShow().cell(g + 3, 2).foreColor, CpkWorkspace::kFailedFore);
    EXPECT_FALSE(ws.dataShow().cell(g + 3, 1).backColor.has_value());
    EXPECT_EQ(ws.dataShow().cell(g + 3, 1).foreColor, CpkWorkspace::kResultFore);
    // A later passing item does not bring the verdict back.
    EXPECT_EQ(controls.info, QStringLiteral("Cpk Failed"));
}

TEST_F(CpkRun, AllEqualValuesFailWithZeros)
{
    prepare(10, [](int, int c) { return QVariant(5.0 * (c % 2 + 1)); });
    ws.OnRunClicked();
    EXPECT_EQ(out(5, 1), QStringLiteral("0.000"));
    EXPECT_EQ(out(8, 1), QStringLiteral("0.000"));
    EXPECT_EQ(controls.info, QStringLiteral("Cpk Failed"));
}

TEST_F(CpkRun, StopAnsweredNoFinishes)
{
    prepare(10, good);
    controls.atItem = [this](int item) {
        if (item == 2)
            ws.RequestStop();
    };
    dialogs.answers.push_back(MessageAnswer::No);
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Are you sure to stop calc."));
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Question);
    EXPECT_EQ(dialogs.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(ws.dataShow().cols(), 5);
}

TEST_F(CpkRun, StopAnsweredYesKeepsTheColumnsSoFar)
{
    prepare(10, good);
    controls.atItem = [this](int item) {
        if (item == 3) {
            // What the Stop button does while the run is active.
            EXPECT_EQ(controls.tag, QStringLiteral("2"));
            EXPECT_EQ(controls.caption, QStringLiteral("Stop"));
            ws.OnRunClicked();
            EXPECT_TRUE(controls.saveEnabled);
        }
    };
    dialogs.answers.push_back(MessageAnswer::Yes);
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Stopped);
    EXPECT_EQ(ws.dataShow().cols(), 3);
    EXPECT_EQ(ws.dataShow().rows(), 14 + 10 + 1);
    EXPECT_EQ(controls.caption, QStringLiteral("Run"));
    EXPECT_EQ(controls.tag, QStringLiteral("1"));
}

TEST_F(CpkRun, EscBeforeTheRunIsForgotten)
{
    prepare(10, good);
    ws.RequestStop();
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    EXPECT_TRUE(dialogs.shown.empty());
}

// Esc while a table is read asks at once; the loading is most of a run.
class CpkRunStopWhileLoading : public CpkRun, public testing::WithParamInterface<MessageAnswer> {};

TEST_P(CpkRunStopWhileLoading, AsksBeforeTheNextRow)
{
    prepare(10, good);
    bool requested = false;
    controls.atInformation = [&](const QString& text) {
        if (!requested && text.startsWith(QLatin1String("Reading data from PS_"))) {
            requested = true;
            EXPECT_TRUE(ws.isRunning());
            ws.RequestStop();
        }
    };
    dialogs.answers.push_back(GetParam());
    const auto outcome = ws.OnRunClicked();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Are you sure to stop calc."));
    EXPECT_FALSE(ws.isRunning());
    EXPECT_TRUE(controls.runEnabled);
    EXPECT_EQ(controls.caption, QStringLiteral("Run"));
    if (GetParam() == MessageAnswer::Yes) {
        EXPECT_EQ(outcome, CpkWorkspace::RunOutcome::Stopped);
        EXPECT_EQ(ws.state().resultColumn, 0);
    } else {
        EXPECT_EQ(outcome, CpkWorkspace::RunOutcome::Completed);
        EXPECT_EQ(ws.dataShow().cols(), 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CpkRunStopWhileLoading, testing::Values(MessageAnswer::No, MessageAnswer::Yes),
                         [](const testing::TestParamInfo<MessageAnswer>& info) {
                             return std::string(info.param == MessageAnswer::Yes ? "Yes" : "No");
                         });

// Three days of which two have logs, in two parts: four tables, so the
// loading quarter steps are even, then the items fill the rest.
TEST_F(CpkRun, ProgressCountsTheTablesThatExist)
{
    system.addProgram(QStringLiteral("PS"), 2, 2);
    const QStringList part1 = {QStringLiteral("Vo_1_1_1"), QStringLiteral("Vo_1_1_2")};
    const QStringList part2 = {QStringLiteral("Vo_1_2_1"), QStringLiteral("Vo_1_2_2")};
    for (const QDate& day : {kDay, kDay.addDays(2)}) {
        system.addLog(QStringLiteral("PS"), day, 1, part1, 5, good);
        system.addLog(QStringLiteral("PS"), day, 2, part2, 5, good);
    }
    system.build();
    system.cache({QStringLiteral("PS")});
    ws.OpenWorkspace();
    controls.program = QStringLiteral("PS");
    controls.fromDate = DateText::format(kDay);
    controls.toDate = DateText::format(kDay.addDays(2));
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    const int share = CpkWorkspace::kLoadingShare;
    const int rest = CpkWorkspace::kProgressScale - share;
    const std::vector<int> expected = {0, share / 4, share / 2, 3 * share / 4,
                                       share, share + rest / 4, share + rest / 2, share + 3 * rest / 4};
    EXPECT_EQ(controls.progressValues, expected);
    EXPECT_EQ(controls.progressMaximum, 0);
}

TEST_F(CpkRun, MoreThanOneHundredSamplesIsAFault)
{
    prepare(120, good);
    controls.sampleSize = QStringLiteral("150");
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Faulted);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("100"))) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(ws.dataShow().rows(), 150 + 14 + 2);  // prepared before the fault
    EXPECT_EQ(controls.caption, QStringLiteral("Run"));
    EXPECT_EQ(controls.tag, QStringLiteral("1"));
    EXPECT_TRUE(controls.runEnabled && controls.saveEnabled && controls.adjustEnabled);
    EXPECT_TRUE(ws.dataShow().redraw());
}

TEST_F(CpkRun, SampleThatIsNoNumberIsAFaultAfterEarlierColumns)
{
    // A text column: every value a text, one of them no number.
    prepare(10, [](int r, int c) {
        if (c != 2)
            return good(r, c);
        return QVariant(r == 3 ? QStringLiteral("open") : QString::number(good(r, c).toDouble(), 'g', 15));
    });
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Faulted);
    EXPECT_EQ(out(0, 2), QStringLiteral("Vo_1_1_2"));  // written before the fault
    EXPECT_TRUE(out(0, 3).isEmpty());
}

// Logged values whose squares overflow a double: the statistics are finite
// and shown in exponent form.
TEST_F(CpkRun, HugeValuesGiveStatisticsInExponentForm)
{
    prepare(10, [](int r, int c) { return c == 1 ? QVariant((r % 2 ? 1 : -1) * 1e160) : good(r, c); });
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    const int g = ws.loads().loadCount;
    ASSERT_EQ(out(0, 2), QStringLiteral("Vo_1_1_2"));
    // Ten values of +-1e160 about a mean of 0: sigma = 1e160 * sqrt(10 / 9).
    EXPECT_EQ(out(g + 6, 2), QStringLiteral("1.054E+160"));
    EXPECT_EQ(out(g + 9, 2), QStringLiteral("0.000"));
    EXPECT_EQ(out(g + 3, 2), QStringLiteral("0.000"));  // Cpk
}

// Values so far apart that their spread is beyond the largest double: the
// run ends naming the item, the columns before it stay.
TEST_F(CpkRun, SpreadBeyondTheRangeOfNumbersEndsTheRunNamingTheItem)
{
    prepare(10, [](int r, int c) { return c == 1 ? QVariant((r % 2 ? 1 : -1) * 1.75e308) : good(r, c); });
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Faulted);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("The values of Vo_1_1_2 are too large for its statistics"));
    EXPECT_EQ(ws.state().resultColumn, 1);
    EXPECT_EQ(out(0, 1), QStringLiteral("Vo_1_1_1"));
}

struct BlankSampleCase {
    const char* name;
    bool serialColumn;
    const char* where;  // how the message names the record
};

class BlankSample : public CpkRun, public testing::WithParamInterface<BlankSampleCase> {};

// A blank sample ends the run, naming the table, the record and the item;
// the columns before it stay.
TEST_P(BlankSample, EndsTheRunNamingTableRecordAndItem)
{
    QStringList columns = test::itemColumns(2, 2);
    if (GetParam().serialColumn)
        columns.prepend(QStringLiteral("Serial_No"));
    const int first = GetParam().serialColumn ? 1 : 0;
    prepare(10, [first](int r, int c) {
        if (c < first)
            return QVariant(QStringLiteral("SN%1").arg(r + 1, 4, 10, QLatin1Char('0')));
        return c == first + 1 && r == 6 ? QVariant() : good(r, c - first);
    }, columns);
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Faulted);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Type mismatch: \"\" is not a number in PS_20100105_1.db, %1, "
                                                    "item Vo_1_1_2")
                                         .arg(QString::fromLatin1(GetParam().where)));
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(ws.state().resultColumn, 1);
    EXPECT_EQ(out(0, 1), QStringLiteral("Vo_1_1_1"));
}

INSTANTIATE_TEST_SUITE_P(Records, BlankSample,
                         testing::Values(BlankSampleCase{"bySerialNumber", true, "serial number SN0007"},
                                         BlankSampleCase{"byPosition", false, "record 7"}),
                         [](const testing::TestParamInfo<BlankSampleCase>& info) {
                             return std::string(info.param.name);
                         });

// A program with logs but without cached rows has no limits: the run says
// so instead of an empty grid reading "Cpk OK".
TEST_F(CpkRun, ProgramWithoutCachedRowsSaysSo)
{
    prepare(10, good);
    system.addLog(QStringLiteral("NEW"), kDay, 1, test::itemColumns(2, 2), 10, good);
    system.build();
    controls.program = QStringLiteral("NEW");
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::NotCached);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString text = QStringLiteral("The program cache holds no rows of the test program NEW; add it with "
                                        "Update TP first");
    EXPECT_EQ(dialogs.shown[0].text, text);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(controls.info, text);
    EXPECT_EQ(ws.dataShow().cols(), 10);  // the empty layout
    EXPECT_EQ(controls.caption, QStringLiteral("Run"));
    EXPECT_EQ(controls.tag, QStringLiteral("1"));
    EXPECT_TRUE(controls.runEnabled && controls.saveEnabled && controls.adjustEnabled);
}

// After a run with results, one that computes nothing leaves nothing to
// save; Update TP, which adds the program, takes the message that asked for it.
TEST_F(CpkRun, UncachedProgramAfterAResultThenUpdateTp)
{
    prepare(10, good);
    system.addProgram(QStringLiteral("NEW"), 2, 2);
    system.addLog(QStringLiteral("NEW"), kDay, 1, test::itemColumns(2, 2), 10, good);
    system.build();
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    ASSERT_GT(ws.state().resultColumn, 0);
    controls.program = QStringLiteral("NEW");
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::NotCached);
    EXPECT_EQ(ws.state().resultColumn, 0);  // nothing for Save to write

    ws.setProgramSource(CpkWorkspace::ProgramSource::Local);
    ws.UpdateCachedPrograms({QStringLiteral("NEW")});
    EXPECT_FALSE(controls.info.contains(QStringLiteral("add it with Update TP first"))) << controls.info.toStdString();
    EXPECT_EQ(controls.info, QStringLiteral("Update TP done: refreshed: NEW"));
    dialogs.shown.clear();
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_GT(ws.state().resultColumn, 0);
}

TEST_F(CpkRun, ProgramNameInAnotherCaseFindsItsLimits)
{
    prepare(10, good);
    controls.program = QStringLiteral("ps");
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(ws.dataShow().cols(), 5);
    EXPECT_EQ(controls.info, QStringLiteral("Cpk OK"));
}

TEST_F(CpkRun, ShortProgramNameEndsSilently)
{
    prepare(10, good);
    for (const QString& name : {QString(), QStringLiteral("P")}) {
        controls.program = name;
        EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::NotStarted) << name.toStdString();
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace korvix

namespace korvix {
namespace {

struct BadSampleSize {
    const char* name;
    const char* sampleSize;
    const char* description;  // part of the fault's text
};

class RunWithBadSampleSize : public CpkRun, public testing::WithParamInterface<BadSampleSize> {};

TEST_P(RunWithBadSampleSize, EndsInThePlainFaultMessage)
{
    prepare(10, good);
    controls.sampleSize = QString::fromLatin1(GetParam().sampleSize);
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Faulted);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(dialogs.shown[0].buttons, MessageButtons::Ok);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QString::fromLatin1(GetParam().description)))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(ws.state().itemCount, 4);
    EXPECT_EQ(ws.dataInput().rows(), 1);  // no record a run could use was read
    EXPECT_EQ(controls.caption, QStringLiteral("Run"));
    EXPECT_EQ(controls.tag, QStringLiteral("1"));
    EXPECT_TRUE(controls.runEnabled && controls.saveEnabled && controls.adjustEnabled);
    EXPECT_TRUE(ws.dataShow().redraw());
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunWithBadSampleSize,
                         testing::Values(BadSampleSize{"noNumber", "many", "Type mismatch"},
                                         BadSampleSize{"zero", "0", "Division by zero"},
                                         BadSampleSize{"negative", "-3", "Subscript out of range"}),
                         [](const testing::TestParamInfo<BadSampleSize>& info) {
                             return std::string(info.param.name);
                         });

struct NotRun {
    const char* name;
    const char* station;
    bool textFile;
    MessageIcon icon;
};

class RunRefused : public CpkRun, public testing::WithParamInterface<NotRun> {};

TEST_P(RunRefused, WithAMessageAndTheButtonsBack)
{
    prepare(10, good);
    controls.station = QString::fromLatin1(GetParam().station);
    controls.textFile = GetParam().textFile;
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::NotStarted);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, GetParam().icon);
    EXPECT_EQ(ws.dataShow().cols(), 10);  // the empty layout stays
    EXPECT_TRUE(controls.runEnabled && controls.saveEnabled && controls.adjustEnabled);
}

INSTANTIATE_TEST_SUITE_P(Modes, RunRefused,
                         testing::Values(NotRun{"unconnectedStation", "[ATS-01]192.168.10.21", false, MessageIcon::Error}),
                         [](const testing::TestParamInfo<NotRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
