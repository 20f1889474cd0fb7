#include "ProgramFiles.h"
#include "PxlibOracle.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "app/AppPaths.h"
#include "loadrenum/AdjustLoadCommand.h"
#include "loadrenum/RenumberLoad.h"
#include "loadrenum/RenumberObserver.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace korvix::loadrenum {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using tsdb::ParameterRow;
using tsdb::ProgramDescription;

constexpr const char* kValues = "4100_Func_DataValue.DB";
constexpr const char* kSteps = "Test_Step.DB";

std::string text(const QVariant& v)
{
    return v.isNull() || v.toString().isEmpty() ? "<null>" : v.toString().toStdString();
}

std::vector<std::string> asPxlib(const ParameterRow& r)
{
    return {std::to_string(r.step), std::to_string(r.showPage), std::to_string(r.showPageIndex),
            std::to_string(r.extra), r.name.isEmpty() ? "<null>" : r.name.toStdString(), std::to_string(r.loadNo),
            text(r.value)};
}

Rows sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What the table must hold after exchanging `o` and `n`: in every step and
// place, the rows of the two loads trade names and values.
Rows exchanged(const std::vector<ParameterRow>& rows, int o, int n)
{
    Rows expected;
    for (const ParameterRow& r : rows) {
        ParameterRow out = r;
        if (r.loadNo == o || r.loadNo == n) {
            const int partnerLoad = r.loadNo == o ? n : o;
            for (const ParameterRow& p : rows)
                if (p.step == r.step && p.showPage == r.showPage && p.showPageIndex == r.showPageIndex
                    && p.loadNo == partnerLoad) {
                    out.name = p.name;
                    out.value = p.value;
                }
        }
        expected.push_back(asPxlib(out));
    }
    return expected;
}

Rows asPxlib(const std::vector<ParameterRow>& rows)
{
    return exchanged(rows, -1, -1);
}

class RecordingObserver : public RenumberObserver {
public:
    void setRunning(bool running) override { calls.push_back(running); }
    std::vector<bool> calls;
};

class RenumberLoadTest : public testing::Test {
protected:
    void build(const ProgramDescription& program)
    {
        m_program = program;
        tsdb::BuildTestSystem(m_home, {{program}, {}});
    }
    QString folder() const { return tsdb::ProgramFolder(m_home, m_program.name); }
    RenumberLoad::Result adjust(const QString& o, const QString& n)
    {
        RenumberLoad renumber(&m_observer);
        return renumber.Adjust({QString(), m_program.name, m_home, o, n});
    }
    Rows values() const { return sorted(test::tableRows(folder(), QString::fromLatin1(kValues))); }

    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
    test::ScriptedDialogs m_dialogs;
    RecordingObserver m_observer;
    ProgramDescription m_program;
};

TEST_F(RenumberLoadTest, ExchangesLoadsOneAndThreeAndKeepsTwoAndFour)
{
    build(test::loadProgram(QStringLiteral("P4"), 3, 4, 2));
    const Rows stepsBefore = test::tableRows(folder(), QString::fromLatin1(kSteps));
    const auto result = adjust(QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_EQ(result.outcome, RenumberLoad::Outcome::Done);
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(values(), sorted(exchanged(m_program.parameters, 1, 3)));
    // Step 0's Define_Name rows moved too; Test_Step.DB is only read.
    EXPECT_NE(values(), sorted(asPxlib(m_program.parameters)));
    EXPECT_EQ(test::tableRows(folder(), QString::fromLatin1(kSteps)), stepsBefore);
    EXPECT_EQ(m_observer.calls, (std::vector<bool>{true, false}));
}

TEST_F(RenumberLoadTest, RunTwiceRestoresTheProgram)
{
    build(test::loadProgram(QStringLiteral("P4"), 2, 4, 3));
    ASSERT_EQ(adjust(QStringLiteral("2"), QStringLiteral("4")).outcome, RenumberLoad::Outcome::Done);
    ASSERT_EQ(adjust(QStringLiteral("2"), QStringLiteral("4")).outcome, RenumberLoad::Outcome::Done);
    EXPECT_EQ(values(), sorted(asPxlib(m_program.parameters)));
}

struct StopCase {
    std::string name;
    QString oldText;
    QString newText;
    bool breakRegistry;
};

class RenumberSilentStop : public RenumberLoadTest, public testing::WithParamInterface<StopCase> {};

TEST_P(RenumberSilentStop, ChangesNothingAndShowsNothing)
{
    build(test::loadProgram(QStringLiteral("P4"), 2, 4, 1));
    const auto before = test::folderBytes(folder());
    if (GetParam().breakRegistry) {  // a folder where the registry file goes: every registration fails
        ASSERT_TRUE(QDir().mkpath(AppPaths::registryFile()));
    }
    const auto result = adjust(GetParam().oldText, GetParam().newText);
    EXPECT_EQ(result.outcome, RenumberLoad::Outcome::Stopped);
    EXPECT_EQ(test::folderBytes(folder()), before);
    EXPECT_TRUE(m_observer.calls.empty());
    // Only the registration's own message, when it failed.
    EXPECT_EQ(m_dialogs.shown.size(), GetParam().breakRegistry ? 1u : 0u)
        << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RenumberSilentStop,
                         testing::Values(StopCase{"sameNumber", "2", "2", false},
                                         StopCase{"newBelowOld", "3", "1", false},
                                         StopCase{"oldNotNumeric", "a", "3", false},
                                         StopCase{"newNotNumeric", "1", "b", false},
                                         StopCase{"emptyOld", "", "3", false},
                                         StopCase{"unregisteredSource", "1", "3", true}),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// The rows with `Load No` 0, in stored order.
Rows programWideRows(const Rows& rows)
{
    Rows out;
    for (const auto& r : rows)
        if (r[5] == "0")
            out.push_back(r);
    return out;
}

// A step's Which_Load names the load its trip point is for: it follows the
// exchange, compared as a number, in place; every other row with `Load No` 0
// stays as it was.
TEST_F(RenumberLoadTest, WhichLoadFollowsTheExchangedLoads)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("OLP"), 5, 4, 1);
    const QStringList stored = {"1", "3.0", "2", "01", "x"};
    for (int step = 1; step <= 5; ++step)
        program.parameters.push_back({step, 2, 1, 0, QStringLiteral("Which_Load"), 0, stored[step - 1]});
    program.parameters.push_back({1, 2, 2, 0, QStringLiteral("Delay_Time"), 0, QStringLiteral("1")});
    build(program);
    const Rows before = test::tableRows(folder(), QString::fromLatin1(kValues));

    const auto result = adjust(QStringLiteral("1"), QStringLiteral("3"));
    ASSERT_EQ(result.outcome, RenumberLoad::Outcome::Done) << m_dialogs.texts().join('|').toStdString();
    EXPECT_EQ(result.whichLoadChanged(), 3);

    Rows expected = programWideRows(before);
    const std::map<std::string, std::string> becomes = {{"1", "3"}, {"3.0", "1"}, {"01", "3"}};
    for (auto& r : expected)
        if (r[4] == "Which_Load" && becomes.count(r[6]))
            r[6] = becomes.at(r[6]);
    EXPECT_EQ(programWideRows(test::tableRows(folder(), QString::fromLatin1(kValues))), expected);
    // The per-load rows are exchanged as before.
    Rows perLoad;
    for (const auto& r : values())
        if (r[5] != "0")
            perLoad.push_back(r);
    Rows expectedPerLoad;
    for (const auto& r : sorted(exchanged(m_program.parameters, 1, 3)))
        if (r[5] != "0")
            expectedPerLoad.push_back(r);
    EXPECT_EQ(perLoad, expectedPerLoad);

    // Exchanging again puts every value back as a plain number.
    ASSERT_EQ(adjust(QStringLiteral("1"), QStringLiteral("3")).outcome, RenumberLoad::Outcome::Done);
    const Rows again = programWideRows(test::tableRows(folder(), QString::fromLatin1(kValues)));
    std::vector<std::string> whichLoad;
    for (const auto& r : again)
        if (r[4] == "Which_Load")
            whichLoad.push_back(r[6]);
    EXPECT_EQ(whichLoad, (std::vector<std::string>{"1", "3", "2", "1", "x"}));
}

TEST_F(RenumberLoadTest, RunOfOldLoadEndingTheStepIsLeftAsItIs)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("P3"), 1, 3, 1);
    // A last place holding load 1 only: its run reaches the step's last row.
    program.parameters.push_back({1, 2, 1, 0, QStringLiteral("Tail"), 1, QStringLiteral("T1")});
    build(program);
    ASSERT_EQ(adjust(QStringLiteral("1"), QStringLiteral("3")).outcome, RenumberLoad::Outcome::Done);
    EXPECT_EQ(values(), sorted(exchanged(m_program.parameters, 1, 3)));
    EXPECT_NE(std::find(values().begin(), values().end(),
                        std::vector<std::string>{"1", "2", "1", "0", "Tail", "1", "T1"}),
              values().end());
}

TEST_F(RenumberLoadTest, NullValueComesBackEmpty)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("P2"), 1, 2, 1);
    for (ParameterRow& r : program.parameters)
        if (r.step == 1 && r.loadNo == 2)
            r.value = QVariant();
    build(program);
    ASSERT_EQ(adjust(QStringLiteral("1"), QStringLiteral("2")).outcome, RenumberLoad::Outcome::Done)
        << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
    const Rows rows = values();
    EXPECT_EQ(rows, sorted(exchanged(m_program.parameters, 1, 2)));
    EXPECT_NE(std::find(rows.begin(), rows.end(), std::vector<std::string>{"1", "1", "1", "0", "I1L2", "1", "<null>"}),
              rows.end());
}

// Programs whose exchange would mix up parameters; step 1 is always fine, so
// a refusal proves that nothing is written before every step was checked.
struct RefusalCase {
    std::string name;
    std::function<void(ProgramDescription&)> damage;
    QString oldText;
    QString newText;
    QString inMessage;
};

class RenumberRefusal : public RenumberLoadTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RenumberRefusal, LeavesBothTablesByteIdentical)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("P4"), 2, 4, 3);
    GetParam().damage(program);
    build(program);
    const auto before = test::folderBytes(folder());
    const auto result = adjust(GetParam().oldText, GetParam().newText);
    EXPECT_EQ(result.outcome, RenumberLoad::Outcome::Refused);
    EXPECT_EQ(test::folderBytes(folder()), before);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.contains(GetParam().inMessage)) << m_dialogs.shown[0].text.toStdString();
    EXPECT_EQ(m_dialogs.shown[0].icon, MessageIcon::Error);
}

// A refusal found while the program's folder is locked is shown once the
// lock is free: an open box would keep every other run waiting.
TEST_P(RenumberRefusal, IsShownOnceTheFolderIsFree)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("P4"), 2, 4, 3);
    GetParam().damage(program);
    build(program);
    struct LockProbingDialogs : test::ScriptedDialogs {
        QString lockFile;
        std::vector<bool> lockHeldWhileShown;
        MessageAnswer message(const QString& text, MessageIcon icon, MessageButtons buttons) override
        {
            lockHeldWhileShown.push_back(QFileInfo::exists(lockFile) || QFileInfo(lockFile).isSymLink());
            return ScriptedDialogs::message(text, icon, buttons);
        }
    } dialogs;
    dialogs.lockFile = folder() + QStringLiteral("/Korvix4100Tools.lock");
    EXPECT_EQ(adjust(GetParam().oldText, GetParam().newText).outcome, RenumberLoad::Outcome::Refused);
    ASSERT_EQ(dialogs.lockHeldWhileShown.size(), 1u) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(dialogs.lockHeldWhileShown[0]) << "shown under the lock: " << dialogs.shown[0].text.toStdString();
}

void dropRow(ProgramDescription& p, int step, int place, int load)
{
    std::erase_if(p.parameters, [&](const ParameterRow& r) {
        return r.step == step && r.showPageIndex == place && r.loadNo == load;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenumberRefusal,
    testing::Values(
        RefusalCase{"placeLacksNewLoad", [](ProgramDescription& p) { dropRow(p, 2, 2, 3); }, "1", "3", "step 2"},
        RefusalCase{"placeLacksMiddleLoad", [](ProgramDescription& p) { dropRow(p, 2, 1, 2); }, "1", "3", "step 2"},
        RefusalCase{"partnerBeyondLastRow",
                    [](ProgramDescription& p) { dropRow(p, 2, 3, 3); dropRow(p, 2, 3, 4); }, "1", "3", "step 2"},
        RefusalCase{"newLoadHasMoreRows",
                    [](ProgramDescription& p) { p.parameters.push_back({2, 1, 1, 0, QStringLiteral("extra"), 2, QStringLiteral("x")}); },
                    "1", "2", "step 2"},
        RefusalCase{"newBeyondTotalLoadNo", [](ProgramDescription&) {}, "1", "5", "TOTAL_LOAD_NO"},
        RefusalCase{"noTotalLoadNo",
                    [](ProgramDescription& p) {
                        std::erase_if(p.parameters, [](const ParameterRow& r) { return r.name == QLatin1String("TOTAL_LOAD_NO"); });
                    },
                    "1", "3", "TOTAL_LOAD_NO"},
        RefusalCase{"oldLoadZero", [](ProgramDescription&) {}, "0", "3", "count from 1"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(RenumberLoadTest, NullInAReadColumnFailsBeforeAnythingIsWritten)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("P2"), 2, 2, 1);
    for (ParameterRow& r : program.parameters)
        if (r.step == 2 && r.loadNo == 1)
            r.name.clear();  // a Null Parameter Name
    build(program);
    const auto before = test::folderBytes(folder());
    EXPECT_EQ(adjust(QStringLiteral("1"), QStringLiteral("2")).outcome, RenumberLoad::Outcome::Failed);
    EXPECT_EQ(test::folderBytes(folder()), before);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    // The description with the row counter after it, set apart from the
    // description's last word.
    const QString& text = m_dialogs.shown[0].text;
    const qsizetype at = text.lastIndexOf(QStringLiteral("; at row "));
    ASSERT_GT(at, 0) << text.toStdString();
    bool counted = false;
    text.mid(at + 9).toInt(&counted);
    EXPECT_TRUE(counted) << text.toStdString();
}

TEST_F(RenumberLoadTest, EmptyStepTableChangesNothing)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("P2"), 0, 2, 1);
    build(program);
    const auto before = test::folderBytes(folder());
    EXPECT_EQ(adjust(QStringLiteral("1"), QStringLiteral("2")).outcome, RenumberLoad::Outcome::Stopped);
    EXPECT_EQ(test::folderBytes(folder()), before);
    EXPECT_TRUE(m_dialogs.shown.empty());
}

TEST_F(RenumberLoadTest, StepWithoutLoadRowsDoesNotStopTheRun)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("P2"), 3, 2, 1);
    std::erase_if(program.parameters, [](const ParameterRow& r) { return r.step == 2 && r.loadNo != 0; });
    build(program);
    ASSERT_EQ(adjust(QStringLiteral("1"), QStringLiteral("2")).outcome, RenumberLoad::Outcome::Done);
    EXPECT_EQ(values(), sorted(exchanged(m_program.parameters, 1, 2)));
}

class RenumberInjectedFailure : public RenumberLoadTest,
                                public testing::WithParamInterface<tsdb::AtomicRewrite::Stage> {};

TEST_P(RenumberInjectedFailure, LeavesBothTablesByteIdentical)
{
    build(test::loadProgram(QStringLiteral("P4"), 4, 4, 2));
    const auto before = test::folderBytes(folder());
    std::optional<RenumberLoad::Result> result;
    {
        test::ScopedRewriteFailure failure(GetParam());
        result = adjust(QStringLiteral("1"), QStringLiteral("3"));
        EXPECT_EQ(failure.hits(), 1);
    }
    EXPECT_EQ(result->outcome, RenumberLoad::Outcome::Failed);
    EXPECT_EQ(test::folderBytes(folder()), before);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.contains(QStringLiteral("injected failure")));
    EXPECT_EQ(m_observer.calls, (std::vector<bool>{true, false}));
    // The program is still whole: a later run works.
    EXPECT_EQ(adjust(QStringLiteral("1"), QStringLiteral("3")).outcome, RenumberLoad::Outcome::Done);
    EXPECT_EQ(values(), sorted(exchanged(m_program.parameters, 1, 3)));
}

INSTANTIATE_TEST_SUITE_P(Stages, RenumberInjectedFailure,
                         testing::Values(tsdb::AtomicRewrite::Stage::Written, tsdb::AtomicRewrite::Stage::BeforeRename,
                                         tsdb::AtomicRewrite::Stage::Renamed));

TEST_F(RenumberLoadTest, FileBoxWinsOverTheProgramName)
{
    ProgramDescription other = test::loadProgram(QStringLiteral("OTHER"), 1, 2, 1);
    ProgramDescription chosen = test::loadProgram(QStringLiteral("CHOSEN"), 1, 2, 1);
    tsdb::BuildTestSystem(m_home, {{other, chosen}, {}});
    const QString otherFolder = tsdb::ProgramFolder(m_home, other.name);
    const auto otherBefore = test::folderBytes(otherFolder);
    RenumberLoad renumber;
    const auto result = renumber.Adjust({tsdb::ProgramFolder(m_home, chosen.name) + QStringLiteral("Test_Step.DB"),
                                         other.name, m_home, QStringLiteral("1"), QStringLiteral("2")});
    EXPECT_EQ(result.outcome, RenumberLoad::Outcome::Done);
    EXPECT_EQ(test::folderBytes(otherFolder), otherBefore);
    EXPECT_EQ(sorted(test::tableRows(tsdb::ProgramFolder(m_home, chosen.name), QString::fromLatin1(kValues))),
              sorted(exchanged(chosen.parameters, 1, 2)));
}

}  // namespace
}  // namespace korvix::loadrenum

namespace korvix::loadrenum {
namespace {

TEST_F(RenumberLoadTest, KeyedProgramIsRewrittenInKeyOrder)
{
    ProgramDescription program = test::loadProgram(QStringLiteral("KEYED"), 3, 4, 2);
    program.keyed = true;
    build(program);
    ASSERT_EQ(adjust(QStringLiteral("1"), QStringLiteral("4")).outcome, RenumberLoad::Outcome::Done)
        << m_dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(values(), sorted(exchanged(m_program.parameters, 1, 4)));
}

}  // namespace
}  // namespace korvix::loadrenum
