// Adjust Load writes the exchanged values table from the bytes it read: the
// moved and patched records must be what a rewrite of the exchanged records
// writes; where copying could write other bytes, the records are rewritten
// as before; a damaged table is refused and left as it was.
#include "ProgramFiles.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "loadrenum/ExchangedTable.h"
#include "loadrenum/RenumberLoad.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/paradox/StoredRecords.h"
#include "tsdb/paradox/TableHeader.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace korvix::loadrenum {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;
using tsdb::ParameterRow;
using tsdb::ProgramDescription;

constexpr int kOld = 1;
constexpr int kNew = 3;

// Four loads over three steps, with the rows the exchange treats apart:
// Which_Load values to follow the loads and a Null value among the load rows.
ProgramDescription exchangeProgram(const QString& name)
{
    ProgramDescription program = test::loadProgram(name, 3, 4, 2);
    program.parameters.push_back({2, 2, 1, 0, QStringLiteral("Which_Load"), 0, QStringLiteral("3")});
    program.parameters.push_back({3, 2, 1, 0, QStringLiteral("Which_Load"), 0, QStringLiteral("1")});
    for (ParameterRow& r : program.parameters)
        if (r.step == 2 && r.loadNo == kNew && r.showPageIndex == 1)
            r.value = QVariant();
    return program;
}

Rows sorted(Rows rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::uint8_t> fileBytes(const fs::path& file)
{
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return {bytes.begin(), bytes.end()};
}

void writeFileBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    QFile f(QString::fromStdString(file.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
}

px::StoredRecords readStored(const fs::path& db)
{
    const auto reader = px::TableReader::openWhole(db);
    return px::readStoredRecords(*reader);
}

std::vector<std::uint8_t> recordBytes(const px::StoredRecords& stored)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t r = 0; r < stored.count(); ++r)
        bytes.insert(bytes.end(), stored.record(r), stored.record(r) + stored.recordSize());
    return bytes;
}

// Writes `text`'s byte after the end of the first stored text equal to `text`,
// inside its field: no reader sees it, a rewrite of the records drops it.
void hideByteAfterText(const fs::path& db, const std::string& text)
{
    std::vector<std::uint8_t> bytes = fileBytes(db);
    const std::string needle = text + std::string(1, '\0');
    const auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end()) << text;
    *(at + std::ptrdiff_t(needle.size()) + 2) = 'Z';
    writeFileBytes(db, bytes);
}

class StoredExchangeTest : public testing::Test {
protected:
    void build(const ProgramDescription& program)
    {
        m_program = program;
        tsdb::BuildTestSystem(m_home, {{program}, {}});
    }
    QString folder() const { return tsdb::ProgramFolder(m_home, m_program.name); }
    fs::path values() const { return fs::path((folder() + QStringLiteral("4100_Func_DataValue.DB")).toStdString()); }
    RenumberLoad::Result adjust(bool dryRun)
    {
        RenumberLoad renumber;
        return renumber.Adjust({QString(), m_program.name, m_home, QString::number(kOld), QString::number(kNew)}, dryRun);
    }
    std::string shown() const { return m_dialogs.texts().join(QLatin1Char('|')).toStdString(); }

    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
    test::ScriptedDialogs m_dialogs;
    ProgramDescription m_program;
};

TEST_F(StoredExchangeTest, MovedRecordsAreTheBytesOfTheRewrittenRecords)
{
    build(exchangeProgram(QStringLiteral("BYTES")));
    const RenumberLoad::Result plan = adjust(true);
    ASSERT_EQ(plan.outcome, RenumberLoad::Outcome::Planned) << shown();
    ASSERT_EQ(plan.whichLoadChanged(), 2);

    const px::StoredRecords stored = readStored(values());
    const auto moved = ExchangedStoredRecords(stored, plan.steps);
    ASSERT_TRUE(moved.has_value());
    const fs::path rewritten = fs::path(m_root.makeFolder(QStringLiteral("out")).toStdString()) / "VALUES.DB";
    px::rewriteTable(values(), ExchangedRecords(px::readAllRecords(values()), plan.steps), {rewritten, {}});
    EXPECT_EQ(*moved, recordBytes(readStored(rewritten)));
}

// Programs whose table the exchange rewrites as records, and why.
struct RecordsCase {
    std::string name;
    std::function<void(ProgramDescription&)> describe;
    std::function<void(const fs::path& values)> alter;  // the table as built
};

class ExchangeAsRecords : public StoredExchangeTest, public testing::WithParamInterface<RecordsCase> {};

TEST_P(ExchangeAsRecords, IsNotCopiedAndStillExchanges)
{
    ProgramDescription program = exchangeProgram(QStringLiteral("RECORDS"));
    GetParam().describe(program);
    build(program);
    GetParam().alter(values());
    const Rows readable = sorted(test::tableRows(folder(), QStringLiteral("4100_Func_DataValue.DB")));

    const RenumberLoad::Result plan = adjust(true);
    ASSERT_EQ(plan.outcome, RenumberLoad::Outcome::Planned) << shown();
    EXPECT_FALSE(ExchangedStoredRecords(readStored(values()), plan.steps).has_value());

    ASSERT_EQ(adjust(false).outcome, RenumberLoad::Outcome::Done) << shown();
    ASSERT_EQ(adjust(false).outcome, RenumberLoad::Outcome::Done) << shown();
    // Exchanged twice: every value is back, and a rewrite of the records
    // leaves nothing after a text's end.
    EXPECT_EQ(sorted(test::tableRows(folder(), QStringLiteral("4100_Func_DataValue.DB"))), readable);
    const std::vector<std::uint8_t> after = fileBytes(values());
    const std::string hidden = std::string("L1S1P1") + std::string(3, '\0') + "Z";
    EXPECT_EQ(std::search(after.begin(), after.end(), hidden.begin(), hidden.end()), after.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeAsRecords,
    testing::Values(
        // The exchange changes names and load numbers, fields of the key.
        RecordsCase{"keyed", [](ProgramDescription& p) { p.keyed = true; }, [](const fs::path&) {}},
        RecordsCase{"textWithBytesAfterItsEnd", [](ProgramDescription&) {},
                    [](const fs::path& db) { hideByteAfterText(db, "L1S1P1"); }}),
    [](const testing::TestParamInfo<RecordsCase>& info) { return info.param.name; });

TEST_F(StoredExchangeTest, ADamagedTableIsRefusedInOneLineAndLeftAsItWas)
{
    build(exchangeProgram(QStringLiteral("DAMAGED")));
    // The header counts one record more than the blocks hold.
    std::vector<std::uint8_t> bytes = fileBytes(values());
    bytes[0x06] = std::uint8_t(bytes[0x06] + 1);
    writeFileBytes(values(), bytes);
    const auto before = test::folderBytes(folder());
    EXPECT_EQ(adjust(false).outcome, RenumberLoad::Outcome::Failed);
    EXPECT_EQ(test::folderBytes(folder()), before);
    ASSERT_EQ(m_dialogs.shown.size(), 1u) << shown();
    const QString& text = m_dialogs.shown[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("header says"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << text.toStdString();
}

}  // namespace
}  // namespace korvix::loadrenum
