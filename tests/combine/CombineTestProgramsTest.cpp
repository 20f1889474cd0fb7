#include "ProgramFiles.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "combine/CombineObserver.h"
#include "combine/CombineTestPrograms.h"
#include "combine/ItemEntry.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace korvix::combine {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using tsdb::ProgramDescription;

const QString kSteps = QStringLiteral("Test_Step.DB");
const QString kValues = QStringLiteral("4100_Func_DataValue.DB");

class RecordingObserver : public CombineObserver {
public:
    void setRunning(bool running) override { calls.push_back(running); }
    std::vector<bool> calls;
};

// A program of `steps` named steps whose parameter rows name their program,
// so copied rows are told from the receiving program's own.
ProgramDescription program(const QString& name, int steps)
{
    ProgramDescription p = test::loadProgram(name, steps, 2, 1);
    for (auto& r : p.parameters)
        if (r.step > 0 && r.loadNo == 0)
            r.value = QStringLiteral("%1/%2").arg(name).arg(r.step);
    return p;
}

Rows stepRowsNumbered(const Rows& rows, int stepIndex)
{
    Rows out;
    for (const auto& r : rows)
        if (r[1] == std::to_string(stepIndex))
            out.push_back(r);
    return out;
}

Rows valueRowsOf(const Rows& rows, int step)
{
    Rows out;
    for (const auto& r : rows)
        if (r[0] == std::to_string(step))
            out.push_back(r);
    return out;
}

class CombineTest : public testing::Test {
protected:
    void build(std::vector<ProgramDescription> programs) { tsdb::BuildTestSystem(m_home, {std::move(programs), {}}); }
    QString folder(const QString& name) const { return tsdb::ProgramFolder(m_home, name); }
    Rows rows(const QString& program, const QString& table) const { return test::tableRows(folder(program), table); }

    CombineTestPrograms::Result run(const QString& receiving, const QString& source, const QStringList& chosen)
    {
        CombineTestPrograms combine(&m_observer);
        return combine.Run({receiving, source, chosen, m_home});
    }

    // The receiving program's step `target` is the source's step `source`:
    // the same row but for both number positions and the emptied position 12,
    // and all the source step's parameter rows under the new number.
    void expectCopied(const QString& receiving, const QString& sourceProgram, int source, int target)
    {
        const Rows src = stepRowsNumbered(rows(sourceProgram, kSteps), source);
        const Rows got = stepRowsNumbered(rows(receiving, kSteps), target);
        ASSERT_EQ(src.size(), 1u);
        ASSERT_EQ(got.size(), 1u) << "step " << target;
        std::vector<std::string> expected = src[0];
        expected[1] = expected[11] = std::to_string(target);
        expected[12] = "<null>";
        EXPECT_EQ(got[0], expected);

        Rows srcValues = valueRowsOf(rows(sourceProgram, kValues), source);
        for (auto& r : srcValues)
            r[0] = std::to_string(target);
        EXPECT_EQ(valueRowsOf(rows(receiving, kValues), target), srcValues) << "step " << target;
    }

    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
    test::ScriptedDialogs m_dialogs;
    RecordingObserver m_observer;
};

QStringList entries(std::initializer_list<int> numbers)
{
    QStringList list;
    for (int n : numbers)
        list << FormatItemEntry(n, QStringLiteral("x"));
    return list;
}

TEST_F(CombineTest, StopsAtStep36AfterCopyingTheEntriesBeforeInFull)
{
    build({program(QStringLiteral("RECV"), 34), program(QStringLiteral("SRC"), 5)});
    const auto result = run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({2, 5, 1}));
    EXPECT_EQ(result.outcome, CombineTestPrograms::Outcome::Done);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 2, 35);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 5, 36);
    EXPECT_TRUE(stepRowsNumbered(rows(QStringLiteral("RECV"), kSteps), 37).empty());
    EXPECT_TRUE(valueRowsOf(rows(QStringLiteral("RECV"), kValues), 37).empty());
    EXPECT_EQ(rows(QStringLiteral("RECV"), kSteps).size(), 36u);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("test items over 36"));
    EXPECT_EQ(m_dialogs.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(m_observer.calls, (std::vector<bool>{true, false}));
}

TEST_F(CombineTest, NewStepsFollowTheNamedStepsBeforeNullRows)
{
    ProgramDescription receiving = program(QStringLiteral("RECV"), 5);
    receiving.steps.push_back(std::nullopt);
    receiving.steps.push_back(std::nullopt);
    build({receiving, program(QStringLiteral("SRC"), 4)});
    const Rows ownBefore = rows(QStringLiteral("RECV"), kValues);
    ASSERT_EQ(run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({4, 1})).outcome,
              CombineTestPrograms::Outcome::Done);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 4, 6);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 1, 7);
    // The receiving program's own rows are all still there.
    const Rows after = rows(QStringLiteral("RECV"), kValues);
    for (const auto& r : ownBefore)
        EXPECT_NE(std::find(after.begin(), after.end(), r), after.end());
    EXPECT_EQ(rows(QStringLiteral("RECV"), kSteps).size(), 9u);
    EXPECT_TRUE(m_dialogs.shown.empty());
}

// Empty slots at the end of the table (as the demo's ATX650-A01 has): the
// first combine stores its step after them, and later ones still count it.
TEST_F(CombineTest, ProgramEndingInEmptySlotsTakesOneCombineAfterAnother)
{
    ProgramDescription receiving = program(QStringLiteral("RECV"), 5);
    receiving.steps.push_back(std::nullopt);
    receiving.steps.push_back(std::nullopt);
    build({receiving, program(QStringLiteral("SRC"), 4)});
    ASSERT_EQ(run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({4})).outcome,
              CombineTestPrograms::Outcome::Done);
    const auto second = run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({2, 1}));
    ASSERT_EQ(second.outcome, CombineTestPrograms::Outcome::Done) << m_dialogs.texts().join('|').toStdString();
    EXPECT_EQ(second.plan.receivingCount, 6);
    EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.texts().join('|').toStdString();
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 4, 6);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 2, 7);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 1, 8);
    // In stored order: the five steps, the two slots, then 6, 7 and 8.
    std::vector<std::string> numbers;
    for (const auto& r : rows(QStringLiteral("RECV"), kSteps))
        numbers.push_back(r[4] == "<null>" ? "-" : r[1]);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5", "-", "-", "6", "7", "8"}));
}

TEST_F(CombineTest, EntryNumberSelectsTheSourceStep)
{
    build({program(QStringLiteral("RECV"), 2), program(QStringLiteral("SRC"), 5)});
    ASSERT_EQ(run(QStringLiteral("RECV"), QStringLiteral("SRC"), {QStringLiteral("03 S3")}).outcome,
              CombineTestPrograms::Outcome::Done);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 3, 3);
}

TEST_F(CombineTest, SameEntryTwiceIsAppendedTwice)
{
    build({program(QStringLiteral("RECV"), 2), program(QStringLiteral("SRC"), 3)});
    const auto result = run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({2, 2}));
    ASSERT_EQ(result.outcome, CombineTestPrograms::Outcome::Done);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 2, 3);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 2, 4);
}

TEST_F(CombineTest, MissingSourceStepEndsStepsAndParametersAlike)
{
    build({program(QStringLiteral("RECV"), 1), program(QStringLiteral("SRC"), 3)});
    const auto result = run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({1, 9, 2}));
    ASSERT_EQ(result.outcome, CombineTestPrograms::Outcome::Done);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 1, 2);
    EXPECT_TRUE(stepRowsNumbered(rows(QStringLiteral("RECV"), kSteps), 3).empty());
    EXPECT_TRUE(valueRowsOf(rows(QStringLiteral("RECV"), kValues), 3).empty());
    EXPECT_TRUE(valueRowsOf(rows(QStringLiteral("RECV"), kValues), 4).empty());
}

TEST_F(CombineTest, SourceStepWithoutParametersDoesNotStopTheOthers)
{
    ProgramDescription source = program(QStringLiteral("SRC"), 3);
    std::erase_if(source.parameters, [](const tsdb::ParameterRow& r) { return r.step == 1; });
    build({program(QStringLiteral("RECV"), 1), source});
    ASSERT_EQ(run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({1, 3})).outcome,
              CombineTestPrograms::Outcome::Done);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 1, 2);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 3, 3);
}

struct StopCase {
    std::string name;
    QString receiving;
    QString source;
    QStringList chosen;
};

class CombineSilentStop : public CombineTest, public testing::WithParamInterface<StopCase> {};

TEST_P(CombineSilentStop, DoesNothingAndShowsNothing)
{
    build({program(QStringLiteral("RECV"), 2), program(QStringLiteral("SRC"), 2)});
    const auto before = test::folderBytes(folder(QStringLiteral("RECV")));
    EXPECT_EQ(run(GetParam().receiving, GetParam().source, GetParam().chosen).outcome,
              CombineTestPrograms::Outcome::Stopped);
    EXPECT_EQ(test::folderBytes(folder(QStringLiteral("RECV"))), before);
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_TRUE(m_observer.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CombineSilentStop,
    testing::Values(StopCase{"sameNames", "RECV", "RECV", {"01 S1"}},
                    StopCase{"sameNamesWithBlanks", " RECV", "RECV ", {"01 S1"}},
                    StopCase{"blankReceiving", "  ", "SRC", {"01 S1"}},
                    StopCase{"blankSource", "RECV", "", {"01 S1"}},
                    StopCase{"nothingChosen", "RECV", "SRC", {}}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST_F(CombineTest, EmptyReceivingStepTableDoesNothing)
{
    build({program(QStringLiteral("RECV"), 0), program(QStringLiteral("SRC"), 2)});
    const auto before = test::folderBytes(folder(QStringLiteral("RECV")));
    EXPECT_EQ(run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({1})).outcome,
              CombineTestPrograms::Outcome::Stopped);
    EXPECT_EQ(test::folderBytes(folder(QStringLiteral("RECV"))), before);
    EXPECT_TRUE(m_dialogs.shown.empty());
}

// Rewrites a program's table without its last `drop` columns.
void dropLastColumns(const QString& programFolder, const QString& table, int drop)
{
    const auto path = std::filesystem::path(QDir(programFolder).filePath(table).toStdString());
    auto reader = px::TableReader::open(path);
    std::vector<px::Record> records;
    for (px::Record r : px::readAllRecords(path)) {
        r.resize(r.size() - std::size_t(drop));
        records.push_back(std::move(r));
    }
    px::TableDefinition definition;
    definition.fields.assign(reader->info().fields.begin(), reader->info().fields.end() - drop);
    reader.reset();
    std::filesystem::remove(path);
    px::createTable(definition, records, {path, {}});
}

// Rewrites a program's Test_Step.DB with column `column` as text, holding
// `text` in the row of step `step` (the other rows keep their numbers).
void makeColumnText(const QString& programFolder, int column, int step, const std::string& text)
{
    const auto path = std::filesystem::path(QDir(programFolder).filePath(QStringLiteral("Test_Step.DB")).toStdString());
    auto reader = px::TableReader::open(path);
    px::TableDefinition definition;
    definition.fields = reader->info().fields;
    definition.fields[std::size_t(column)].type = px::FieldType::Alpha;
    definition.fields[std::size_t(column)].size = 20;
    reader.reset();
    std::vector<px::Record> records;
    for (px::Record r : px::readAllRecords(path)) {
        px::Value& v = r[std::size_t(column)];
        const bool target = r[1].kind == px::Value::Kind::Integer && r[1].integer == step;
        v = target ? px::Value::ofText(text) : v.isNull() ? v : px::Value::ofText(std::to_string(v.integer));
        records.push_back(std::move(r));
    }
    std::filesystem::remove(path);
    px::createTable(definition, records, {path, {}});
}

// Rewrites a program's Test_Step.DB with the numbers (positions 1 and 11)
// of its steps `a` and `b` exchanged, so they are no longer in stored order.
void exchangeStepNumbers(const QString& programFolder, int a, int b)
{
    const auto path = std::filesystem::path(QDir(programFolder).filePath(QStringLiteral("Test_Step.DB")).toStdString());
    auto reader = px::TableReader::open(path);
    px::TableDefinition definition;
    definition.fields = reader->info().fields;
    reader.reset();
    std::vector<px::Record> records;
    for (px::Record r : px::readAllRecords(path)) {
        for (std::size_t p : {1u, 11u}) {
            if (r[p].kind == px::Value::Kind::Integer && (r[p].integer == a || r[p].integer == b))
                r[p].integer = r[p].integer == a ? b : a;
        }
        records.push_back(std::move(r));
    }
    std::filesystem::remove(path);
    px::createTable(definition, records, {path, {}});
}

TEST_F(CombineTest, FailureWhileRowsAreAddedLeavesBothTablesByteIdentical)
{
    build({program(QStringLiteral("RECV"), 3), program(QStringLiteral("SRC"), 3)});
    // The second step to copy carries a text where the receiving table keeps a number.
    makeColumnText(folder(QStringLiteral("SRC")), 5, 2, "many");
    const auto before = test::folderBytes(folder(QStringLiteral("RECV")));
    const auto result = run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({1, 2, 3}));
    EXPECT_EQ(result.outcome, CombineTestPrograms::Outcome::Failed);
    EXPECT_EQ(test::folderBytes(folder(QStringLiteral("RECV"))), before);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    // The description, then the column counter (the row is saved after its
    // last column), set apart from the description's last word.
    EXPECT_TRUE(m_dialogs.shown[0].text.contains(QStringLiteral("Loop_Count"))) << m_dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(m_dialogs.shown[0].text.endsWith(QStringLiteral("; at column 12"))) << m_dialogs.shown[0].text.toStdString();
}

struct RefusalCase {
    std::string name;
    std::function<void(const QString& home)> damage;
    QString inMessage;
};

class CombineRefusal : public CombineTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(CombineRefusal, LeavesBothReceivingTablesByteIdentical)
{
    ProgramDescription receiving = program(QStringLiteral("RECV"), 3);
    build({receiving, program(QStringLiteral("SRC"), 3)});
    GetParam().damage(m_home);
    const auto before = test::folderBytes(folder(QStringLiteral("RECV")));
    EXPECT_EQ(run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({1, 2})).outcome,
              CombineTestPrograms::Outcome::Refused);
    EXPECT_EQ(test::folderBytes(folder(QStringLiteral("RECV"))), before);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.contains(GetParam().inMessage)) << m_dialogs.shown[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CombineRefusal,
    testing::Values(
        RefusalCase{"stepsNumberedOutOfStoredOrder",
                    [](const QString& home) { exchangeStepNumbers(tsdb::ProgramFolder(home, "RECV"), 1, 2); },
                    "The program RECV does not number its steps 1 to 3 in stored order: its step 1 carries the "
                    "number 2"},
        RefusalCase{"sourceWithMoreLoads",
                    [](const QString& home) {
                        tsdb::BuildTestSystem(home, {{program(QStringLiteral("RECV"), 3),
                                                      test::loadProgram(QStringLiteral("SRC"), 3, 3, 1)},
                                                     {}});
                    },
                    "Steps are combined only between programs with the same number of loads: RECV has 2 loads "
                    "(TOTAL_LOAD_NO), SRC has 3 loads (TOTAL_LOAD_NO). Nothing was copied."},
        RefusalCase{"sourceWithoutTotalLoadNo",
                    [](const QString& home) {
                        ProgramDescription source = program(QStringLiteral("SRC"), 3);
                        std::erase_if(source.parameters, [](const tsdb::ParameterRow& r) {
                            return r.name == QLatin1String("TOTAL_LOAD_NO");
                        });
                        tsdb::BuildTestSystem(home, {{program(QStringLiteral("RECV"), 3), source}, {}});
                    },
                    "RECV has 2 loads (TOTAL_LOAD_NO), SRC has no number of loads (TOTAL_LOAD_NO)."},
        RefusalCase{"sourceStepTableWithFewerColumns",
                    [](const QString& home) { dropLastColumns(tsdb::ProgramFolder(home, "SRC"), "Test_Step.DB", 1); },
                    "fewer than the 13"},
        RefusalCase{"sourceValueTableWithFewerColumns",
                    [](const QString& home) {
                        dropLastColumns(tsdb::ProgramFolder(home, "SRC"), "4100_Func_DataValue.DB", 1);
                    },
                    "fewer than the 7"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(CombineTest, NameThatLeavesTheProgramFolderIsRefused)
{
    build({program(QStringLiteral("RECV"), 1), program(QStringLiteral("SRC"), 1)});
    const auto before = test::folderBytes(folder(QStringLiteral("RECV")));
    EXPECT_EQ(run(QStringLiteral("../Tpsdb/RECV"), QStringLiteral("SRC"), entries({1})).outcome,
              CombineTestPrograms::Outcome::Refused);
    EXPECT_EQ(test::folderBytes(folder(QStringLiteral("RECV"))), before);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("\"../Tpsdb/RECV\" is not the name of a test program."));
}

class CombineInjectedFailure
    : public CombineTest,
      public testing::WithParamInterface<std::pair<tsdb::AtomicRewrite::Stage, std::string>> {};

TEST_P(CombineInjectedFailure, LeavesBothReceivingTablesByteIdentical)
{
    build({program(QStringLiteral("RECV"), 3), program(QStringLiteral("SRC"), 3)});
    const auto before = test::folderBytes(folder(QStringLiteral("RECV")));
    std::optional<CombineTestPrograms::Result> result;
    {
        test::ScopedRewriteFailure failure(GetParam().first, GetParam().second);
        result = run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({3, 1}));
        EXPECT_EQ(failure.hits(), 1);
    }
    EXPECT_EQ(result->outcome, CombineTestPrograms::Outcome::Failed);
    EXPECT_EQ(test::folderBytes(folder(QStringLiteral("RECV"))), before);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.startsWith(QStringLiteral("injected failure")))
        << m_dialogs.shown[0].text.toStdString();
    EXPECT_EQ(m_observer.calls, (std::vector<bool>{true, false}));
}

// A warning of the commit (a journal that stays) is shown once both
// programs' locks are free: an open box would keep other runs waiting.
TEST_F(CombineTest, CommitWarningIsShownOnceBothFoldersAreFree)
{
    build({program(QStringLiteral("RECV"), 3), program(QStringLiteral("SRC"), 3)});
    struct LockProbingDialogs : test::ScriptedDialogs {
        QStringList folders;
        QStringList locksWhileShown;
        MessageAnswer message(const QString& text, MessageIcon icon, MessageButtons buttons) override
        {
            for (const QString& f : folders) {
                for (const QString& name : QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
                    if (name == QLatin1String("Korvix4100Tools.lock")
                        || name.startsWith(QLatin1String(".Korvix4100Tools.reading.")))
                        locksWhileShown << f + QLatin1Char('/') + name;
                }
            }
            return ScriptedDialogs::message(text, icon, buttons);
        }
    } dialogs;
    dialogs.folders = {folder(QStringLiteral("RECV")), folder(QStringLiteral("SRC"))};
    std::optional<CombineTestPrograms::Result> result;
    {
        test::ScopedRewriteFailure journalStays(tsdb::AtomicRewrite::Stage::Committed);
        result = run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({1}));
        EXPECT_EQ(journalStays.hits(), 1);
    }
    EXPECT_EQ(result->outcome, CombineTestPrograms::Outcome::Done);
    ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(dialogs.locksWhileShown.isEmpty()) << "shown under " << dialogs.locksWhileShown.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Stages, CombineInjectedFailure,
    testing::Values(std::pair{tsdb::AtomicRewrite::Stage::Written, std::string()},
                    std::pair{tsdb::AtomicRewrite::Stage::BeforeRename, std::string("Test_Step.DB")},
                    std::pair{tsdb::AtomicRewrite::Stage::BeforeRename, std::string("4100_Func_DataValue.DB")},
                    std::pair{tsdb::AtomicRewrite::Stage::Renamed, std::string("Test_Step.DB")},
                    std::pair{tsdb::AtomicRewrite::Stage::Renamed, std::string("4100_Func_DataValue.DB")}));

}  // namespace
}  // namespace korvix::combine

namespace korvix::combine {
namespace {

TEST_F(CombineTest, KeyedProgramsTakeStepsWhoseKeysAreFree)
{
    ProgramDescription receiving = program(QStringLiteral("RECV"), 3);
    ProgramDescription source = program(QStringLiteral("SRC"), 6);
    receiving.keyed = source.keyed = true;
    build({receiving, source});
    ASSERT_EQ(run(QStringLiteral("RECV"), QStringLiteral("SRC"), entries({5, 6})).outcome,
              CombineTestPrograms::Outcome::Done)
        << m_dialogs.texts().join('|').toStdString();
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 5, 4);
    expectCopied(QStringLiteral("RECV"), QStringLiteral("SRC"), 6, 5);
}

// The copied step row keeps the source's first column (Item_No), the key of
// a keyed Test_Step.DB; parameter rows are keyed from the step number on.
struct KeyCase {
    std::string name;
    bool sourceKeyed;
    std::function<void(ProgramDescription& source)> change;
    QStringList chosen;
    QString inMessage;
};

class CombineKeyRefusal : public CombineTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(CombineKeyRefusal, IsToldBeforeAnythingIsWritten)
{
    ProgramDescription receiving = program(QStringLiteral("RECV"), 3);
    ProgramDescription source = program(QStringLiteral("SRC"), 6);
    receiving.keyed = true;
    source.keyed = GetParam().sourceKeyed;
    GetParam().change(source);
    build({receiving, source});
    const auto before = test::folderBytes(folder(QStringLiteral("RECV")));
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        m_dialogs.shown.clear();
        CombineTestPrograms combine(&m_observer);
        const auto result = combine.Run({QStringLiteral("RECV"), QStringLiteral("SRC"), GetParam().chosen, m_home}, dryRun);
        EXPECT_EQ(result.outcome, CombineTestPrograms::Outcome::Refused);
        EXPECT_EQ(test::folderBytes(folder(QStringLiteral("RECV"))), before);
        ASSERT_EQ(m_dialogs.shown.size(), 1u);
        EXPECT_EQ(m_dialogs.shown[0].icon, MessageIcon::Error);
        EXPECT_TRUE(m_dialogs.shown[0].text.contains(GetParam().inMessage)) << m_dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(m_dialogs.shown[0].text.endsWith(QStringLiteral("Nothing was copied.")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CombineKeyRefusal,
    testing::Values(
        KeyCase{"keyOfAStepThatStays", true, [](ProgramDescription&) {}, entries({6, 1}),
                "Test_Step.DB of RECV is keyed on Item_No, and step 1 of SRC, copied as step 5, would keep the key 1, "
                "which a step row of RECV already has."},
        KeyCase{"sameEntryTwice", true, [](ProgramDescription&) {}, entries({5, 5}),
                "step 5 of SRC, copied as step 5, would keep the key 5, as would step 5 copied as step 4."},
        KeyCase{"sourceStepWithTwoRowsOfOneKey", false,
                [](ProgramDescription& source) {
                    source.parameters.push_back({5, 1, 1, 0, QStringLiteral("I1L2"), 2, QStringLiteral("again")});
                },
                entries({6, 5}),
                "4100_Func_DataValue.DB of RECV is keyed on Test Step Index, Show_Page, Show_Page_Index, Show_Extra, "
                "Parameter Name, Load No, and step 5 of SRC has two parameter rows with the key 5, 1, 1, 0, I1L2, 2 "
                "(as step 5)."}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvix::combine
