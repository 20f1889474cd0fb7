// Adjust Load writes the exchanged values table from the bytes it read: the
// moved and patched records must be what a rewrite of the exchanged records
// writes; where copying could write other bytes, the records are rewritten
// as before; a damaged table is refused and left as it was.
#include "FileBytes.h"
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
    ProgramDescription program = test::loadProgram(name, 3, 4, 6);  // more than two blocks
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

px::StoredRecords readStored(const fs::path& db)
{
    const auto reader = px::TableReader::openWhole(db);
    return px::readStoredRecords(*reader);
}

// Writes a byte after the end of the first stored text equal to `text`,
// inside its field: no reader sees it, a rewrite of the records drops it.
void hideByteAfterText(const fs::path& db, const std::string& text)
{
    std::vector<std::uint8_t> bytes = test::readBytes(db);
    const std::string needle = text + std::string(1, '\0');
    const auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end()) << text;
    *(at + std::ptrdiff_t(needle.size()) + 2) = 'Z';
    test::writeBytes(db, bytes);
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

// Blocks 2 and 3 of the file trade places, the chain still leading through
// the records in their order: block 1, the file's third block, its second.
void swapSecondAndThirdBlock(const fs::path& db)
{
    std::vector<std::uint8_t> bytes = test::readBytes(db);
    const px::TableHeader h = px::TableHeader::read(db);
    ASSERT_GE(h.blocksInUse, 3);
    const auto block = [&](int n) { return bytes.data() + h.headerSize + std::size_t(n - 1) * std::size_t(h.blockSize); };
    const auto put = [](std::uint8_t* p, int value) { p[0] = std::uint8_t(value), p[1] = std::uint8_t(value >> 8); };
    std::swap_ranges(block(2), block(2) + h.blockSize, block(3));
    const bool third = h.blocksInUse == 3;  // the last one
    put(block(1), 3);
    put(block(3), 2), put(block(3) + 2, 1);
    put(block(2), third ? 0 : 4), put(block(2) + 2, 3);
    if (third)
        put(bytes.data() + 0x10, 2);  // the header's last block
    else
        put(block(4) + 2, 2);
    test::writeBytes(db, bytes);
}

// The values table as built (its records packed in its blocks, moved within
// the file's bytes) or with its blocks out of file order (copied into new
// blocks).
struct BlocksCase {
    std::string name;
    bool packedAsBuilt;
};

class ExchangeAsBlocks : public StoredExchangeTest, public testing::WithParamInterface<BlocksCase> {};

TEST_P(ExchangeAsBlocks, AreTheBlocksOfTheRewrittenRecords)
{
    build(exchangeProgram(QStringLiteral("BLOCKS")));
    if (!GetParam().packedAsBuilt)
        swapSecondAndThirdBlock(values());
    const RenumberLoad::Result plan = adjust(true);
    ASSERT_EQ(plan.outcome, RenumberLoad::Outcome::Planned) << shown();
    ASSERT_EQ(plan.whichLoadChanged(), 2);

    px::StoredRecords stored = readStored(values());
    const std::vector<px::Record> records = px::readAllRecords(values());
    const auto moved = ExchangedBlocks(stored, plan.steps);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(stored.count() == 0, GetParam().packedAsBuilt) << "moved within the file's bytes";
    const fs::path rewritten = fs::path(m_root.makeFolder(QStringLiteral("out")).toStdString()) / "VALUES.DB";
    px::rewriteTable(values(), ExchangedRecords(records, plan.steps), {rewritten, {}});
    const std::vector<std::uint8_t> file = test::readBytes(rewritten);
    const std::span<const std::uint8_t> blocks = moved->blocks();
    const std::size_t headerSize = std::size_t(px::TableHeader::read(rewritten).headerSize);
    ASSERT_EQ(file.size(), headerSize + blocks.size());
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), file.begin() + std::ptrdiff_t(headerSize)));
    EXPECT_EQ(moved->records(), records.size());
}

INSTANTIATE_TEST_SUITE_P(Tables, ExchangeAsBlocks,
                         testing::Values(BlocksCase{"packedAsBuilt", true}, BlocksCase{"blocksOutOfFileOrder", false}),
                         [](const testing::TestParamInfo<BlocksCase>& info) { return info.param.name; });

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
    px::StoredRecords stored = readStored(values());
    EXPECT_FALSE(ExchangedBlocks(stored, plan.steps).has_value());
    EXPECT_GT(stored.count(), 0u) << "the records were left as read";

    ASSERT_EQ(adjust(false).outcome, RenumberLoad::Outcome::Done) << shown();
    ASSERT_EQ(adjust(false).outcome, RenumberLoad::Outcome::Done) << shown();
    // Exchanged twice: every value is back, and a rewrite of the records
    // leaves nothing after a text's end.
    EXPECT_EQ(sorted(test::tableRows(folder(), QStringLiteral("4100_Func_DataValue.DB"))), readable);
    const std::vector<std::uint8_t> after = test::readBytes(values());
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
    std::vector<std::uint8_t> bytes = test::readBytes(values());
    bytes[0x06] = std::uint8_t(bytes[0x06] + 1);
    test::writeBytes(values(), bytes);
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
