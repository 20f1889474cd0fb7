// Tables held as their records' stored bytes: the codec's answer to whether
// copying a field's bytes writes what encoding its value would, the records
// read so, and a rewrite from moved records, against the rewrite of the same
// records through the codec, pxlib and our reader.
#include "PxlibOracle.h"
#include "ReaderTestTables.h"
#include "tsdb/paradox/BlockPacker.h"
#include "tsdb/paradox/CodePages.h"
#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/StoredRecords.h"
#include "tsdb/paradox/TableHeader.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>

using namespace korvix;
using namespace korvix::px;
using korvix::test::paradox::readBytes;
using korvix::test::paradox::ScratchDir;
using korvix::test::paradox::writeBytes;

namespace fs = std::filesystem;
namespace oracle = korvix::test::pxlib;

namespace {

// ---- FieldCodec::writesBack against an actual decode and encode ----

struct WriteBackCase {
    const char* name;
    Field field;
    int codePage;
    // What writeBackOf() must answer for the field. It also picks the checks: a Never case is
    // tested for wrong yes answers alone, the others for needless no answers too.
    FieldCodec::WriteBack kind;
};

// Whether encoding the decoded bytes gives them again; nullopt when they do not decode.
std::optional<bool> roundTrips(const FieldCodec& codec, const Field& field, const std::vector<std::uint8_t>& bytes)
{
    Value value;
    try {
        value = codec.decode(field, bytes);
    } catch (const ParadoxError&) {
        return std::nullopt;
    }
    // As long as the input, so that the comparison also covers the bytes after a text's end.
    std::vector<std::uint8_t> again(bytes.size());
    try {
        codec.encode(field, value, again);
    } catch (const ParadoxError&) {
        // A value that decoded but cannot be encoded counts as different, not as undecodable: the
        // caller skips only nullopt, so here it still demands a no from writesBack().
        return false;
    }
    return again == bytes;
}

// Every value of one or two bytes; else random bytes, with zeros, text
// endings and the sign and exponent bytes of numbers made likely.
std::vector<std::vector<std::uint8_t>> bytePatterns(std::size_t size)
{
    std::vector<std::vector<std::uint8_t>> out;
    if (size <= 2) {
        // 256 patterns for one byte, 65536 for two, the high byte first: v = 0x0102 gives {0x01,
        // 0x02}.
        for (unsigned v = 0; v < (1u << (8 * size)); ++v)
            out.push_back(size == 1 ? std::vector<std::uint8_t>{std::uint8_t(v)}
                                    : std::vector<std::uint8_t>{std::uint8_t(v >> 8), std::uint8_t(v)});
        return out;
    }
    // The fixed seed gives the same patterns on each run, so a failing one can be met again.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
    for (int n = 0; n < 20000; ++n) {
        std::vector<std::uint8_t> b(size);
        for (std::size_t i = 0; i < size; ++i) {
            // Of the ten picks, 0-2 give a zero, 3-4 a capital letter, 5 gives 0xFF, 6 gives 0x80,
            // and 7-9 a random byte. Evenly random bytes would seldom hold the runs of zeros and
            // letters that text fields are made of.
            const int p = pick(random);
            b[i] = p < 3 ? 0 : p < 5 ? std::uint8_t('A' + byte(random) % 26) : p < 6 ? 0xFF : p < 7 ? 0x80 : std::uint8_t(byte(random));
        }
        // Text that ends early, with or without bytes after its end.
        if (n % 4 == 0) {
            // Lies in 0 to size - 1, so at least the last byte is cleared, and an end of 0 clears
            // the whole field.
            const std::size_t end = std::size_t(byte(random)) % size;
            std::fill(b.begin() + std::ptrdiff_t(end), b.end(), 0);
            // Every second one of these gets a stray last byte. The bound keeps at least one zero
            // before it: with size 12, an end of 10 leaves a zero at 10 and a stray byte at 11,
            // while an end of 11 would only put a byte back where the text was cut.
            if (n % 8 == 0 && end + 1 < size)
                b[size - 1] = std::uint8_t(1 + byte(random) % 255);
        }
        out.push_back(std::move(b));
    }
    // Added by hand because chance hardly reaches the extremes: eight bytes of 0xFF in a row are
    // next to impossible with the picks above.
    out.push_back(std::vector<std::uint8_t>(size, 0));
    out.push_back(std::vector<std::uint8_t>(size, 0xFF));
    return out;
}

// One run per field type and code page. The codec under test gives both sides: its claim through
// writesBack(), and the fact through roundTrips().
class WritesBack : public testing::TestWithParam<WriteBackCase> {};

TEST_P(WritesBack, AgreesWithDecodingAndEncodingTheBytes)
{
    const WriteBackCase& c = GetParam();
    const FieldCodec codec(c.codePage);
    // Checked first, and fatally, because the loop below chooses its assertions by c.kind.
    ASSERT_EQ(codec.writeBackOf(c.field), c.kind);
    // Counters against an empty pass: if no pattern decoded, or each answer were no, the loop's
    // first assertion alone would hold without having tested a single copy.
    int decoded = 0, kept = 0;
    for (const auto& bytes : bytePatterns(std::size_t(FieldCodec::storageSize(c.field)))) {
        const std::optional<bool> again = roundTrips(codec, c.field, bytes);
        if (!again)
            continue;  // writesBack() is asked only of bytes the reader accepted
        ++decoded;
        const bool answer = codec.writesBack(c.field, bytes);
        kept += answer;
        // The pattern in hex, high digit first, for the failure message: 0x4A is added as "4a".
        std::string hex;
        for (std::uint8_t b : bytes)
            hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        // Never a yes where a copy would differ from the encoding ...
        ASSERT_TRUE(!answer || *again) << "bytes " << hex;
        // ... and, for the kinds told value by value or always, never a needless no.
        if (c.kind != FieldCodec::WriteBack::Never)
            ASSERT_EQ(answer, *again) << "bytes " << hex;
    }
    EXPECT_GT(decoded, 0);
    // A Never field may refuse every pattern, so a yes is required only of the other kinds.
    if (c.kind != FieldCodec::WriteBack::Never)
        EXPECT_GT(kept, 0);
}

// Each case gives a test name, the field as name, type and size, the code page and the expected
// kind. A field stored in one or two bytes is tested with all its values, a wider one with the
// random patterns. The names become part of the gtest names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, WritesBack,
    testing::Values(
        WriteBackCase{"Alpha1252", {"A", FieldType::Alpha, 12}, 1252, FieldCodec::WriteBack::ByValue},
        WriteBackCase{"Alpha437", {"A", FieldType::Alpha, 12}, 437, FieldCodec::WriteBack::ByValue},
        // Roman-8 reads an undefined byte as U+FFFD, which encodes as no byte.
        WriteBackCase{"AlphaRoman8", {"A", FieldType::Alpha, 6}, codepages::kHpRoman8, FieldCodec::WriteBack::ByValue},
        WriteBackCase{"AlphaOneByte", {"A", FieldType::Alpha, 1}, 1252, FieldCodec::WriteBack::ByValue},
        WriteBackCase{"Alpha936", {"A", FieldType::Alpha, 8}, 936, FieldCodec::WriteBack::Never},
        WriteBackCase{"Short", {"S", FieldType::Short, 2}, 1252, FieldCodec::WriteBack::Always},
        WriteBackCase{"Long", {"L", FieldType::Long, 4}, 1252, FieldCodec::WriteBack::Always},
        WriteBackCase{"Number", {"N", FieldType::Number, 8}, 1252, FieldCodec::WriteBack::ByValue},
        WriteBackCase{"Currency", {"C", FieldType::Currency, 8}, 1252, FieldCodec::WriteBack::ByValue},
        WriteBackCase{"Date", {"D", FieldType::Date, 4}, 1252, FieldCodec::WriteBack::Always},
        WriteBackCase{"Time", {"T", FieldType::Time, 4}, 1252, FieldCodec::WriteBack::Always},
        WriteBackCase{"Timestamp", {"@", FieldType::Timestamp, 8}, 1252, FieldCodec::WriteBack::Always},
        WriteBackCase{"Logical", {"B", FieldType::Logical, 1}, 1252, FieldCodec::WriteBack::Always},
        WriteBackCase{"Bytes", {"Y", FieldType::Bytes, 5}, 1252, FieldCodec::WriteBack::Always},
        WriteBackCase{"AutoInc", {"+", FieldType::AutoInc, 4}, 1252, FieldCodec::WriteBack::Never},
        WriteBackCase{"Bcd", {"#", FieldType::Bcd, 2}, 1252, FieldCodec::WriteBack::Never}),
    [](const testing::TestParamInfo<WriteBackCase>& info) { return std::string(info.param.name); });

// ---- records held as stored bytes, and rewritten from them ----

// Every field type our writer and pxlib share but AutoInc and BCD, whose
// rewrite changes their bytes; enough rows for several blocks.
std::vector<Field> copyableFields()
{
    std::vector<Field> fields = test::paradox::everyTypeFields();
    // Must drop the same types as copyableRows(), or the values would no longer line up with the
    // fields.
    std::erase_if(fields, [](const Field& f) { return f.type == FieldType::AutoInc || f.type == FieldType::Bcd; });
    return fields;
}

// Rows for copyableFields(). The values are chosen by the full field list, whose index f is also
// the value's place in an unfiltered row; the order of those kept does not change.
std::vector<Record> copyableRows(int count)
{
    const std::vector<Field> all = test::paradox::everyTypeFields();
    std::vector<Record> rows;
    for (const Record& row : test::paradox::everyTypeRows(count)) {
        Record kept;
        for (std::size_t f = 0; f < all.size(); ++f)
            if (all[f].type != FieldType::AutoInc && all[f].type != FieldType::Bcd)
                kept.push_back(row[f]);
        rows.push_back(std::move(kept));
    }
    return rows;
}

// Records' bytes packed as the table `db` packs them.
PackedBlocks packed(const fs::path& db, const std::vector<std::uint8_t>& records)
{
    // The record and block sizes come from the table itself, so the blocks fit the header that a
    // rewrite of `db` starts from.
    const TableHeader h = TableHeader::read(db);
    return BlockPacker::pack(records, h.recordSize, h.blockSize, 65535);
}

StoredRecords readStored(const fs::path& db)
{
    // The reader is closed when this function returns, so the tests use the records without it.
    const auto reader = TableReader::openWhole(db);
    return readStoredRecords(*reader);
}

// The file's bytes with the update time (0x60-0x63) blanked: the one part
// two rewrites of the same rows may write differently.
std::vector<std::uint8_t> withoutUpdateTime(const fs::path& db)
{
    std::vector<std::uint8_t> bytes = readBytes(db);
    std::fill(bytes.begin() + 0x60, bytes.begin() + 0x64, std::uint8_t(0));
    return bytes;
}

// Gives each test a scratch directory of its own, so the tables of one test cannot meet those of
// another under the same name.
class StoredRecordsTest : public testing::Test {
protected:
    fs::path makeTable(const std::string& name, const std::vector<Field>& fields, const std::vector<Record>& rows) const
    {
        TableDefinition definition;
        definition.fields = fields;
        const fs::path db = m_dir / name;
        // The second path is the index file's. It stays empty because these tables have no key;
        // the keyed case further down calls createTable() itself.
        createTable(definition, rows, {db, {}});
        return db;
    }
    ScratchDir m_dir;
};

// Uses the full field list, AutoInc and BCD included: their bytes may not be copied into a
// rewrite, but they must still decode from the stored records.
TEST_F(StoredRecordsTest, FieldsDecodeAsTheReaderReadsThem)
{
    std::vector<Field> fields = test::paradox::everyTypeFields();
    const fs::path db = makeTable("ALL.DB", fields, test::paradox::everyTypeRows(120));
    const std::vector<Record> records = readAllRecords(db);
    const StoredRecords stored = readStored(db);
    // Fatal, since the loop uses the same r for both sides.
    ASSERT_EQ(stored.count(), records.size());
    for (std::size_t r = 0; r < records.size(); ++r)
        for (std::size_t f = 0; f < fields.size(); ++f) {
            ASSERT_EQ(stored.value(r, f), records[r][f]) << "record " << r << " field " << fields[f].name;
            ASSERT_EQ(stored.isNull(r, f), records[r][f].isNull()) << "record " << r << " field " << fields[f].name;
        }
}

// Writes the same rows along two ways, once as moved bytes and once as values through the codec,
// and compares the files byte by byte. Our reader and pxlib then read the moved version, so an
// error shared by both writers would still show.
TEST_F(StoredRecordsTest, MovedRecordsAreWrittenAsARewriteOfTheirValuesWrites)
{
    const std::vector<Field> fields = copyableFields();
    const fs::path db = makeTable("MOVED.DB", fields, copyableRows(400));
    const StoredRecords stored = readStored(db);
    // The precondition for moving bytes: where it does not hold, a copied field could differ from
    // the encoded one and the comparison below would mean nothing.
    ASSERT_TRUE(stored.writeBackAsStored());
    const std::vector<Record> records = readAllRecords(db);
    // Every third record dropped, the rest backwards.
    std::vector<std::uint8_t> bytes;
    std::vector<Record> rows;
    // Counts down with an unsigned r: the test comes before the decrement, so the body runs for
    // count - 1 down to 0 and never with a wrapped value. Of 400 records, 399 is dropped, then 398
    // and 397 are kept, 396 is dropped, and so on.
    for (std::size_t r = stored.count(); r-- > 0;) {
        if (r % 3 == 0)
            continue;
        // Bytes and values are added in the same step, so both lists hold the same records in the
        // same order.
        bytes.insert(bytes.end(), stored.record(r), stored.record(r) + stored.recordSize());
        rows.push_back(records[r]);
    }
    const fs::path asStored = m_dir / "STORED.DB", asRecords = m_dir / "RECORDS.DB";
    const PackedBlocks blocks = packed(db, bytes);
    rewriteTableAsBlocks(db, blocks, {asStored, {}});
    rewriteTable(db, rows, {asRecords, {}});
    EXPECT_EQ(withoutUpdateTime(asStored), withoutUpdateTime(asRecords));
    EXPECT_EQ(readAllRecords(asStored), rows);
    // pxlib's values arrive as text, so ours are put through oracle::format() before the two are
    // compared.
    const auto theirs = oracle::readAll(asStored.string());
    ASSERT_EQ(theirs.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t f = 0; f < fields.size(); ++f)
            ASSERT_EQ(theirs[r][f], oracle::format(rows[r][f])) << "row " << r << " field " << fields[f].name;
    // Compared with the very blocks that were handed to the writer.
    EXPECT_TRUE(readsBackAsBlocks(asStored, blocks));
}

// One way to make the file and the expected blocks disagree. `spoil` gets both, with the header as
// it was written, and changes one of them.
struct DamageCase {
    const char* name;
    // Spoils the written file or the blocks it is compared with.
    std::function<void(std::vector<std::uint8_t>& file, PackedBlocks& expected, const TableHeader& h)> spoil;
};

class ReadBackOfStoredRecords : public StoredRecordsTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(ReadBackOfStoredRecords, CatchesAWriteThatDiffers)
{
    const fs::path db = makeTable("SOURCE.DB", copyableFields(), copyableRows(200));
    const StoredRecords stored = readStored(db);
    std::vector<std::uint8_t> bytes;
    for (std::size_t r = 0; r < stored.count(); ++r)
        bytes.insert(bytes.end(), stored.record(r), stored.record(r) + stored.recordSize());
    const fs::path written = m_dir / "WRITTEN.DB";
    PackedBlocks blocks = packed(db, bytes);
    rewriteTableAsBlocks(db, blocks, {written, {}});
    // The undamaged file must pass first; otherwise the failure expected below could have another
    // cause than the damage.
    ASSERT_TRUE(readsBackAsBlocks(written, blocks));
    std::vector<std::uint8_t> file = readBytes(written);
    const TableHeader h = TableHeader::read(written);
    GetParam().spoil(file, blocks, h);
    writeBytes(written, file);
    // Starts as true so that only a no or a ParadoxError can turn it; either counts as catching
    // the damage.
    bool same = true;
    try {
        same = readsBackAsBlocks(written, blocks);
    } catch (const ParadoxError&) {
        same = false;  // a file the reader refuses does not read back either
    }
    EXPECT_FALSE(same);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ReadBackOfStoredRecords,
    testing::Values(
        DamageCase{"byteOfALaterBlock",
                   [](auto& file, auto&, const TableHeader& h) {
                       // The fourth record byte of the third block: past the header, two whole
                       // blocks and the 6 bytes that open a block. With a header and blocks of
                       // 2048 bytes that is 6144 + 9 = 6153. The XOR flips a bit, so the byte
                       // changes whatever it held.
                       file[std::size_t(h.headerSize) + 2 * std::size_t(h.blockSize) + 6 + 3] ^= 0x20;
                   }},
        DamageCase{"recordCountOfTheHeader",
                   [](auto& file, auto&, const TableHeader&) {
                       // The low byte of the record count: 200 becomes 199, while the blocks still
                       // hold all the records.
                       file[0x06] = std::uint8_t(file[0x06] - 1);
                   }},
        DamageCase{"otherBytesExpected",
                   [](auto&, auto& expected, const TableHeader&) { expected.bytes[expected.start + 6 + 1] ^= 0x01; }},
        DamageCase{"blockWithAByteAfterItsRecords",
                   [](auto& file, auto&, const TableHeader& h) {
                       // The last byte of the first block, behind its records. Every value still
                       // reads the same, so comparing the records alone would miss it.
                       file[std::size_t(h.headerSize) + std::size_t(h.blockSize) - 1] = 0x55;
                   }},
        DamageCase{"cutShort",
                   [](auto& file, auto&, const TableHeader& h) {
                       // Takes off the last block and leaves the header as it was, still counting
                       // it.
                       file.resize(file.size() - std::size_t(h.blockSize));
                   }}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(StoredRecordsTest, AFieldTheReaderRefusesIsReportedAsTheReaderReportsIt)
{
    const std::vector<Field> fields = copyableFields();
    const fs::path db = makeTable("BAD.DB", fields, copyableRows(50));
    const TableHeader h = TableHeader::read(db);
    std::size_t logical = 0;
    // Adds up the stored sizes of the fields before the logical one, which gives its offset in a
    // record. The loop has no other end, so the field list must contain a Logical.
    for (std::size_t f = 0; fields[f].type != FieldType::Logical; ++f)
        logical += std::size_t(FieldCodec::storageSize(fields[f]));
    std::vector<std::uint8_t> file = readBytes(db);
    // Seven records are skipped after the block's 6 opening bytes, which lands in the eighth,
    // called record 8 because the message counts from 1. The first block must hold at least eight
    // records for this to be the right place.
    file[std::size_t(h.headerSize) + 6 + 7 * std::size_t(h.recordSize) + logical] = 0x42;  // record 8: no logical
    writeBytes(db, file);
    std::string byRecords, byStored;
    try {
        (void)readAllRecords(db);
    } catch (const ParadoxError& e) {
        byRecords = e.what();
    }
    try {
        (void)readStored(db);
    } catch (const ParadoxError& e) {
        byStored = e.what();
    }
    // Both texts stay empty if nothing is thrown, and two empty texts are equal. This check keeps
    // the comparison below from passing that way.
    EXPECT_NE(byRecords.find("record 8"), std::string::npos) << byRecords;
    EXPECT_EQ(byStored, byRecords);
}

struct NotFromBlocksCase {
    const char* name;
    std::vector<Field> fields;
    int keyFields;
};

// Tables for which stored blocks are not enough: a rewrite has to work on the values of their
// records, so rewriteTableAsBlocks() must refuse them.
class NotRewrittenFromBlocks : public StoredRecordsTest, public testing::WithParamInterface<NotFromBlocksCase> {};

TEST_P(NotRewrittenFromBlocks, IsRefusedAndNothingIsWritten)
{
    TableDefinition definition;
    definition.fields = GetParam().fields;
    definition.keyFieldCount = GetParam().keyFields;
    const fs::path db = m_dir / "TABLE.DB";
    // One row serves both cases, since each has a number field first and a text field second.
    createTable(definition, {{Value::ofInteger(1), Value::ofText("a")}}, {db, m_dir / "TABLE.PX"});
    const StoredRecords stored = readStored(db);
    const std::vector<std::uint8_t> bytes(stored.record(0), stored.record(0) + stored.recordSize());
    const fs::path target = m_dir / "NEW.DB";
    // The blocks are packed correctly and a path for the index is given, so the kind of table is
    // what is left to refuse.
    EXPECT_THROW(rewriteTableAsBlocks(db, packed(db, bytes), {target, m_dir / "NEW.PX"}), ParadoxError);
    // The refusal has to come before the target is created, so that no partial table is left
    // behind.
    EXPECT_FALSE(fs::exists(target));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NotRewrittenFromBlocks,
    testing::Values(
        // Its blanks are numbered by a rewrite.
        NotFromBlocksCase{"autoInc", {{"Serial", FieldType::AutoInc, 4}, {"Name", FieldType::Alpha, 8}}, 0},
        // Its index is built from the records.
        NotFromBlocksCase{"keyed", {{"Id", FieldType::Long, 4}, {"Name", FieldType::Alpha, 8}}, 1}),
    [](const testing::TestParamInfo<NotFromBlocksCase>& info) { return std::string(info.param.name); });

}  // namespace
