/*
 * Tests writing Paradox tables: createTable, rewriteTable, checkRewritable and sortIntoKeyOrder. A
 * typical test builds or loads rows, writes a .db/.px pair into its own folder, then reads the
 * result back through the project's reader and through pxlib, with checkPrimaryIndex comparing the
 * index with the data blocks. Rewrite tests first copy a table and its index side by side, because
 * a keyed table without its index is refused, and they write to a second pair of paths. Rows for a
 * keyed table have to be in key order before they reach the writer. Refusal tests expect a
 * ParadoxError with a given phrase and no output file.
 */
#include "ReaderTestTables.h"
#include "PrimaryIndexCheck.h"
#include "PxlibOracle.h"
#include "TestRoot.h"
#include "tsdb/paradox/CodePages.h"
#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/HeaderUpdate.h"
#include "tsdb/paradox/TableHeader.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <set>

using namespace korvix;
using namespace korvix::px;
using korvix::test::paradox::checkPrimaryIndex;
using korvix::test::paradox::readBytes;
using korvix::test::paradox::walkChain;
using korvix::test::paradox::writeBytes;

namespace fs = std::filesystem;
namespace oracle = korvix::test::pxlib;

namespace {

// Builds the kinds that carry their payload in `integer`: a Date as a day number, a Logical as 0
// or 1, a Time as milliseconds since midnight, so 86399999 is the last one of a day.
Value kindValue(Value::Kind k, std::int64_t i)
{
    Value v;
    v.kind = k;
    v.integer = i;
    return v;
}

// A timestamp is held in `real` as milliseconds on the same day count as dates: day number times
// 86400000, so day 736695 at midnight is 63650448000000.
Value timestampValue(double ms)
{
    Value v;
    v.kind = Value::Kind::Timestamp;
    v.real = ms;
    return v;
}

// Raw bytes travel in `text`. They may include zero bytes, so callers with such data must build
// the string with an explicit length.
Value bytesValue(std::string b)
{
    Value v;
    v.kind = Value::Kind::Bytes;
    v.text = std::move(b);
    return v;
}

// Days are counted with 0001-01-01 as day 1. On that count 3652059, used in the last row below, is
// 9999-12-31.
constexpr std::int64_t kDay2018 = 736695;  // 2018-01-01

// The order matters: the round-trip test reaches Name, Counter and Raw by position (1, 9 and 11),
// and Id has to stay first because a keyed case uses the leading field as its key.
std::vector<Field> everyType()
{
    return {{"Id", FieldType::Long, 4},          {"Name", FieldType::Alpha, 20},
            {"Day", FieldType::Date, 4},         {"Small", FieldType::Short, 2},
            {"Money", FieldType::Currency, 8},   {"Real", FieldType::Number, 8},
            {"Flag", FieldType::Logical, 1},     {"At", FieldType::Time, 4},
            {"Stamp", FieldType::Timestamp, 8},  {"Counter", FieldType::AutoInc, 4},
            {"Fixed", FieldType::Bcd, 2},        {"Raw", FieldType::Bytes, 4}};
}

// Four rows at the edges of the types: negatives, zeros, blanks and upper limits. Their Ids rise
// (-5, 0, 3, 2147483647), so the same rows serve keyed and unkeyed tables.
std::vector<Record> everyTypeRows()
{
    using K = Value::Kind;
    std::vector<Record> rows;
    // The byte string is given its length of 4 because its second byte is zero; built from the
    // bare literal it would end after one byte.
    rows.push_back({Value::ofInteger(-5), Value::ofText("Grüße €"), kindValue(K::Date, kDay2018),
                    Value::ofInteger(-32767), Value::ofReal(-0.5), Value::ofReal(-1.387),
                    kindValue(K::Logical, 0), kindValue(K::Time, 0), timestampValue(kDay2018 * 86400000.0),
                    Value::ofInteger(7), Value::ofReal(-1.23), bytesValue(std::string("\x05\x00\xFF\x02", 4))});
    // The timestamp is day 737422 plus 3601000 ms, which is one second past one in the morning, so
    // both the date and the time part are put to use.
    rows.push_back({Value::ofInteger(0), Value::ofText("x"), kindValue(K::Date, 1), Value::ofInteger(0),
                    Value::ofReal(0.0), Value::ofReal(0.0), kindValue(K::Logical, 1),
                    kindValue(K::Time, 86399999), timestampValue(63713264401000.0), Value::ofInteger(9),
                    Value::ofReal(0.0), bytesValue(std::string("abcd"))});
    Record blanks(everyType().size());  // every field blank; the AutoInc gets the next number
    blanks[0] = Value::ofInteger(3);
    rows.push_back(blanks);
    // The counter stops at 2147483000, short of the signed 32-bit limit, so that the blank counter
    // in the row above can still be given a higher number.
    rows.push_back({Value::ofInteger(2147483647), Value::ofText("trailing  "), kindValue(K::Date, 3652059),
                    Value::ofInteger(32767), Value::ofReal(1e12), Value::ofReal(1.0 / 3.0),
                    kindValue(K::Logical, 1), kindValue(K::Time, 36000000), timestampValue(1.0),
                    Value::ofInteger(2147483000), Value::ofReal(99999999.99), bytesValue("WXYZ")});
    return rows;
}

// What the reader gives back for `in` (blank AutoInc numbered, BCD as real).
void expectSameValues(const std::vector<Record>& expected, const std::vector<Record>& actual)
{
    // ASSERT macros return from this helper only, not from the test that called it. Here they stop
    // the loops from indexing past the end of the shorter list.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(expected[r].size(), actual[r].size());
        for (std::size_t f = 0; f < expected[r].size(); ++f) {
            const Value& e = expected[r][f];
            const Value& a = actual[r][f];
            // Reals get a margin that grows with the value: 1e-9 around zero, about 1 for 1e12.
            // Other kinds, timestamps included, must be equal.
            if (e.kind == Value::Kind::Real && a.kind == Value::Kind::Real)
                EXPECT_NEAR(e.real, a.real, std::fabs(e.real) * 1e-12 + 1e-9) << "row " << r << " field " << f;
            else
                EXPECT_EQ(e, a) << "row " << r << " field " << f;
        }
    }
}

// pxlib must read what our reader reads (BCD compared by value).
void expectPxlibAgrees(const fs::path& db, const std::vector<Record>& ours, const std::vector<Field>& fields)
{
    // pxlib's values arrive as text, so ours are put through oracle::format before they are
    // compared.
    const auto theirs = oracle::readAll(db.string());
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t r = 0; r < ours.size(); ++r) {
        ASSERT_EQ(theirs[r].size(), ours[r].size());
        for (std::size_t f = 0; f < ours[r].size(); ++f) {
            // The decimal text of a BCD may be written differently for the same number, hence the
            // conversion with stod. A blank has no number to convert and takes the text comparison
            // instead.
            if (fields[f].type == FieldType::Bcd && !ours[r][f].isNull())
                EXPECT_NEAR(std::stod(theirs[r][f]), ours[r][f].real, 1e-9) << "row " << r << " field " << f;
            else
                EXPECT_EQ(theirs[r][f], oracle::format(ours[r][f])) << "row " << r << " field " << f;
        }
    }
}

// Gives a test its own folder for tables, with helpers that name files in it and copy fixtures
// into it, so the fixtures themselves are only read.
class WriterTest : public ::testing::Test {
protected:
    fs::path dir() const { return m_dir; }
    fs::path path(const std::string& name) const { return m_dir / name; }
    // A writable copy of a fixture file.
    fs::path copyFixture(const std::string& name, const std::string& as = {}) const
    {
        // With an empty `as` the copy keeps the fixture's name. Another name lets a file stand
        // beside a table it was not made for, as the composite index refusal does.
        const fs::path to = path(as.empty() ? name : as);
        writeBytes(to, readBytes(korvix::test::paradox::fixture(name)));
        return to;
    }
    // Must stay declared above m_dir: members are initialised in declaration order, and m_dir is
    // made by calling m_root.
    test::ScopedTestRoot m_root;
    fs::path m_dir = m_root.makeFolder("tables").toStdString();
};

// ---- every field type through our writer, our reader and pxlib ----

struct TypesCase {
    const char* name;
    int version;
    // Number of leading fields that form the key; 0 makes an unkeyed table, for which no .px file
    // may appear.
    int keyFields;
    int blockKb;
    int codePage;
};

class EveryTypeRoundTrip : public WriterTest, public ::testing::WithParamInterface<TypesCase> {};

// Writes all field types once per version, block size and code page, then compares the rows, the
// header and, for keyed cases, the index with what went in.
TEST_P(EveryTypeRoundTrip, ReadsBackThroughOurReaderAndPxlib)
{
    const TypesCase& c = GetParam();
    TableDefinition definition;
    definition.fields = everyType();
    definition.keyFieldCount = c.keyFields;
    definition.fileVersion = c.version;
    definition.blockSizeKb = c.blockKb;
    definition.codePage = c.codePage;
    std::vector<Record> rows = everyTypeRows();
    if (c.codePage != 1252)
        rows[0][1] = Value::ofText("Grüße ½");  // no euro sign in the DOS code pages
    const WriteTarget target{path("types.db"), path("types.px")};
    // Keyed rows are sorted here under the collation the written table is meant to use. Only code
    // pages 1252 and 437 occur with a key, so the `ascii` branch stands for 437.
    if (c.keyFields > 0) {
        TableInfo info;
        info.keyed = true;
        info.keyFieldCount = c.keyFields;
        info.fields = definition.fields;
        info.codePage = c.codePage;
        info.sortOrderId = c.codePage == 1252 ? "ANSII850" : "ascii";
        sortIntoKeyOrder(info, rows);
    }
    createTable(definition, rows, target);

    std::vector<Record> expected = rows;
    std::int64_t counter = 0;
    // Finds the highest counter given explicitly, with blanks counting as 0. Numbering starts
    // above the maximum of the whole table, not above the preceding row.
    for (const Record& r : rows)
        counter = std::max(counter, r[9].isNull() ? 0 : r[9].integer);
    // Blank counters are numbered in row order after that maximum: the third row expects
    // 2147483001, although the 2147483000 it follows stands in a later row. The same last number
    // must end up in the header's autoIncrement.
    for (Record& r : expected) {
        if (r[9].isNull())
            r[9] = Value::ofInteger(++counter);
        if (!r[11].isNull())
            r[11].text.resize(4, '\0');
    }
    const std::vector<Record> back = readAllRecords(target.db);
    expectSameValues(expected, back);
    expectPxlibAgrees(target.db, back, definition.fields);

    const TableHeader h = TableHeader::read(target.db);
    EXPECT_EQ(h.fileVersion, c.version);
    EXPECT_EQ(h.codePage, c.codePage);
    EXPECT_EQ(h.keyFieldCount, c.keyFields);
    EXPECT_EQ(h.autoIncrement, std::uint32_t(counter));
    EXPECT_EQ(h.tableName, "types.db");
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(h.warnings.empty()) << h.warnings.front();
    if (c.keyFields > 0) {
        EXPECT_EQ(checkPrimaryIndex(target.db, target.px), "");
        // pxlib has to return the same rows whether it goes through the index or reads the data
        // file alone.
        EXPECT_EQ(oracle::readAllWithIndex(target.db.string(), target.px.string()),
                  oracle::readAll(target.db.string()));
    } else {
        EXPECT_FALSE(fs::exists(target.px));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, EveryTypeRoundTrip,
                         ::testing::Values(TypesCase{"v7_unkeyed", 12, 0, 2, 1252},
                                           TypesCase{"v7_keyed", 12, 1, 4, 1252},
                                           TypesCase{"v5_unkeyed_cp850", 11, 0, 1, 850},
                                           TypesCase{"v5_keyed_cp437", 10, 1, 2, 437},
                                           TypesCase{"v7_keyed_16k", 12, 1, 16, 1252}),
                         [](const auto& info) { return std::string(info.param.name); });

// A keyed table without rows is two bare headers of 2048 bytes. Its index still names block 1 as
// the root while having 0 levels, a combination the writer has to keep.
TEST_F(WriterTest, EmptyTableHasNoBlocksAndAnEmptyIndex)
{
    TableDefinition definition;
    definition.fields = {{"Id", FieldType::Long, 4}, {"Text", FieldType::Alpha, 10}};
    definition.keyFieldCount = 1;
    const WriteTarget target{path("empty.db"), path("empty.px")};
    createTable(definition, {}, target);
    EXPECT_EQ(fs::file_size(target.db), 2048u);
    EXPECT_EQ(fs::file_size(target.px), 2048u);
    const TableHeader px = TableHeader::read(target.px);
    EXPECT_EQ(px.indexRoot, 1);
    EXPECT_EQ(px.indexLevels, 0);
    EXPECT_TRUE(readAllRecords(target.db).empty());
    EXPECT_TRUE(oracle::readAll(target.db.string()).empty());
}

// ---- wide tables: 255 fields, headers beyond 2048 bytes ----

struct WideCase {
    const char* name;
    FieldType type;
    int size;
    int version;
    int keyFields;
    int nameLength;   // field names padded to this many characters
    int blockKb;      // the block size createTable picks
    int headerSize;   // the smallest multiple of 2048 holding the variable part
};

// Makes 255 names of equal length, which drives the size of the header. At length 4 the suffix is
// cut, giving C1_x, C10_ and C100, and the names still differ.
std::vector<Field> wideFields(const WideCase& c)
{
    std::vector<Field> fields;
    for (int i = 0; i < 255; ++i) {
        std::string name = "C" + std::to_string(i + 1) + "_";
        name.resize(std::size_t(c.nameLength), 'x');
        fields.push_back({name, c.type, c.size});
    }
    return fields;
}

// Values depend only on the row and field number, so a second call with a later `from` continues
// the table. Field 0 holds the row number in Number tables, which keeps keyed rows in rising
// order.
std::vector<Record> wideRows(const WideCase& c, int from, int count)
{
    std::vector<Record> rows;
    for (int r = from; r < from + count; ++r) {
        Record row;
        for (int f = 0; f < 255; ++f) {
            // About every eleventh value is blank, for example field 8 of row 3, as 3 + 8 = 11.
            // Field 0 is left out because it can be the key.
            const bool blank = f > 0 && (r + f) % 11 == 0;
            if (blank)
                row.push_back(Value::null());
            else if (c.type == FieldType::Number)
                row.push_back(Value::ofReal(f == 0 ? r : 5.0 + 0.001 * ((r * 31 + f) % 97) - f));
            else
                row.push_back(Value::ofText(std::string(std::size_t(1 + (r + f) % c.size), char('A' + f % 26))));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

class WideTable : public WriterTest, public ::testing::WithParamInterface<WideCase> {};

TEST_P(WideTable, IsWrittenReadBackByUsAndPxlibAndRewritten)
{
    const WideCase& c = GetParam();
    TableDefinition definition;
    definition.fields = wideFields(c);
    definition.fileVersion = c.version;
    definition.keyFieldCount = c.keyFields;
    // 0 leaves the choice of block size to createTable; the result is compared with blockKb below.
    definition.blockSizeKb = 0;
    const std::vector<Record> rows = wideRows(c, 0, 40);
    const WriteTarget target{path("wide.db"), path("wide.px")};
    createTable(definition, rows, target);

    const TableHeader h = TableHeader::read(target.db);
    EXPECT_EQ(h.headerSize, c.headerSize);
    // Records start 6 bytes into a block, so a 2 KB block has 2042 bytes for them: a record of
    // 2040 bytes just fits, one of 2550 does not.
    EXPECT_EQ(h.blockSize, c.blockKb * 1024);
    EXPECT_EQ(h.fields.size(), 255u);
    EXPECT_EQ(h.fields.back().name, definition.fields.back().name);
    EXPECT_TRUE(h.warnings.empty()) << h.warnings.front();
    // The length in use is stored low byte first at 0x51. The two checks below pin the header to
    // the smallest multiple of 2048: for 10240 the length must lie between 8193 and 10240.
    const int used = h.raw[0x51] | h.raw[0x52] << 8;
    EXPECT_GT(used, c.headerSize - 2048) << "a smaller header would have held the variable part";
    EXPECT_LE(used, c.headerSize);
    // The file is exactly the header plus its blocks, with no trailing or unused space.
    EXPECT_EQ(fs::file_size(target.db), std::uintmax_t(h.headerSize) + std::uintmax_t(h.blocksInUse) * h.blockSize);

    const std::vector<Record> back = readAllRecords(target.db);
    expectSameValues(rows, back);
    expectPxlibAgrees(target.db, back, definition.fields);
    if (c.keyFields > 0) {
        EXPECT_EQ(checkPrimaryIndex(target.db, target.px), "");
        EXPECT_EQ(oracle::readAllWithIndex(target.db.string(), target.px.string()), oracle::readAll(target.db.string()));
    }

    // A rewrite with more rows keeps the wide header, changing only the counts and the update time.
    std::vector<Record> more = rows;
    // Rows 40 to 46 continue the numbering, so a keyed table stays in key order without another
    // sort, and the total becomes 47.
    for (Record& r : wideRows(c, 40, 7))
        more.push_back(std::move(r));
    const WriteTarget again{path("again.db"), path("again.px")};
    rewriteTable(target.db, more, again);
    const TableHeader out = TableHeader::read(again.db);
    ASSERT_EQ(out.raw.size(), h.raw.size());
    // Offsets that may differ after a rewrite; 0x60 to 0x63 hold the update time. A change at
    // another offset, such as in the field names or types, fails with its position.
    const std::set<std::size_t> counts{0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x10, 0x11,
                                       0x3A, 0x3B, 0x60, 0x61, 0x62, 0x63};
    for (std::size_t i = 0; i < h.raw.size(); ++i) {
        if (h.raw[i] != out.raw[i]) {
            EXPECT_TRUE(counts.count(i)) << "header byte 0x" << std::hex << i << " changed";
        }
    }
    EXPECT_EQ(out.recordCount, 47u);
    const std::vector<Record> backAgain = readAllRecords(again.db);
    expectSameValues(more, backAgain);
    expectPxlibAgrees(again.db, backAgain, definition.fields);
    if (c.keyFields > 0) {
        EXPECT_EQ(checkPrimaryIndex(again.db, again.px), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, WideTable,
    ::testing::Values(
        // 255 x 8 = 2040 bytes: one record per 2 KB block; 25-character names need five header units.
        WideCase{"number_keyed_v7_long_names", FieldType::Number, 8, 12, 1, 25, 2, 10240},
        WideCase{"number_v5_short_names", FieldType::Number, 8, 11, 0, 4, 2, 4096},
        // 255 x 10 = 2550 bytes: the next block size up.
        WideCase{"alpha_v7", FieldType::Alpha, 10, 12, 0, 12, 4, 6144},
        // 255 x 40 = 10200 bytes: only the 16 KB blocks of 7.x hold it.
        WideCase{"alpha_wide_v7", FieldType::Alpha, 40, 12, 0, 8, 16, 6144}),
    [](const auto& info) { return std::string(info.param.name); });

struct WideLimitCase {
    const char* name;
    int fields;
    FieldType type;
    int size;
    int version;
    // 0 asks the writer to pick a block size; another value is a fixed choice the record must fit.
    int blockKb;
    const char* message;
};

class WideLimit : public WriterTest, public ::testing::WithParamInterface<WideLimitCase> {};

// The definition itself is refused, before there are rows to look at: the row list is empty, yet
// createTable must throw and leave no data file.
TEST_P(WideLimit, IsRefusedClearlyAndNothingIsWritten)
{
    const WideLimitCase& c = GetParam();
    TableDefinition definition;
    for (int i = 0; i < c.fields; ++i)
        definition.fields.push_back({"F" + std::to_string(i), c.type, c.size});
    definition.fileVersion = c.version;
    definition.blockSizeKb = c.blockKb;
    const WriteTarget target{path("limit.db"), path("limit.px")};
    try {
        createTable(definition, {}, target);
        // FAIL returns from the test without throwing, so the catch below cannot swallow it.
        FAIL() << "accepted";
    } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(target.db));
}

// The sizes in the messages are fields times width: 255 x 255 = 65025 and 255 x 40 = 10200. The
// second is refused for version 11 but accepted for version 12 in the wide table test, so the
// limit depends on the version.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideLimit,
    ::testing::Values(
        WideLimitCase{"more_than_255_fields", 256, FieldType::Short, 2, 12, 0, "1 to 255 fields, not 256"},
        WideLimitCase{"record_beyond_every_block", 255, FieldType::Alpha, 255, 12, 0,
                      "a record of 65025 bytes does not fit any block of file version 12"},
        WideLimitCase{"record_beyond_5x_blocks", 255, FieldType::Alpha, 40, 11, 0,
                      "a record of 10200 bytes does not fit any block of file version 11"},
        WideLimitCase{"record_beyond_chosen_block", 255, FieldType::Alpha, 10, 12, 2,
                      "a record of 2550 bytes does not fit a block of 2 KB"},
        WideLimitCase{"block_size_of_no_engine", 10, FieldType::Short, 2, 12, 8, "8 KB is not supported"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StampCase {
    const char* name;
    // The stamp already in the file, which helps decide the form of the next one.
    std::uint32_t previous;
    int version;
    bool dos;
};

class UpdateTime : public ::testing::TestWithParam<StampCase> {};

// A stamp is either packed DOS time or seconds since 1970, and the new one must keep the form the
// file uses. A reader that expects the other form would get a wrong date.
TEST_P(UpdateTime, KeepsTheFilesOwnForm)
{
    const StampCase& c = GetParam();
    // Late December keeps the year at 2025 in every time zone, so the year check below does not
    // depend on where the test runs.
    const std::time_t now = 1766361600;  // 2025-12-22 00:00:00 UTC
    const std::uint32_t stamp = HeaderUpdate::encodeUpdateTime(c.previous, c.version, now);
    EXPECT_EQ(stamp, c.dos ? HeaderUpdate::dosTime(now) : std::uint32_t(now));
    if (c.dos) {
        // DOS time keeps the year since 1980 in its top seven bits, here 45.
        EXPECT_EQ(stamp >> 25, 2025u - 1980u) << "DOS year";
    }
}

// Neither input decides alone. Version 9 occurs with both forms, told apart by the previous stamp,
// while 0x18FA6C25 means DOS time in version 9 and is replaced by seconds in version 12.
INSTANTIATE_TEST_SUITE_P(Forms, UpdateTime,
                         ::testing::Values(StampCase{"dos_engine_file", 0x18FA6C25, 9, true},  // AREACODE.DB
                                           StampCase{"windows_4x_file", 0x33CF2280, 9, false},
                                           StampCase{"windows_5x_file", 0x5EF269B8, 11, false},
                                           StampCase{"dos_looking_value_in_7x", 0x18FA6C25, 12, false},
                                           StampCase{"no_stamp_yet_7x", 0, 12, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- large keyed tables: the index at depth ----

struct DepthCase {
    const char* name;
    int keyWidth;  // 0 = Long key, else Alpha key of this size
    int blockKb;
    int rows;
    int minLevels;
};

class DeepIndex : public WriterTest, public ::testing::WithParamInterface<DepthCase> {};

// Builds tables with hundreds of blocks so that the index needs several levels, then checks it
// against the data blocks. The rows are generated in key order and are not sorted first.
TEST_P(DeepIndex, IndexAgreesWithTheBlocksForOurCheckAndPxlib)
{
    const DepthCase& c = GetParam();
    TableDefinition definition;
    definition.fileVersion = 12;
    definition.blockSizeKb = c.blockKb;
    definition.codePage = 437;
    definition.keyFieldCount = 1;
    if (c.keyWidth == 0)
        definition.fields = {{"Id", FieldType::Long, 4}, {"Text", FieldType::Alpha, 100}, {"Value", FieldType::Number, 8}};
    else
        definition.fields = {{"Key", FieldType::Alpha, c.keyWidth}, {"Value", FieldType::Long, 4}};
    std::vector<Record> rows;
    for (int i = 0; i < c.rows; ++i) {
        char key[32];
        // Zero padding makes text order equal number order: K0000009 comes before K0000010, where
        // unpadded text would put 10 before 9.
        std::snprintf(key, sizeof key, "K%07d", i);
        // The Long keys run from -7200 up to 14397 in steps of 3, so the index also has to order
        // negative keys before positive ones.
        if (c.keyWidth == 0)
            rows.push_back({Value::ofInteger(i * 3 - c.rows), Value::ofText(key), Value::ofReal(i / 7.0)});
        else
            rows.push_back({Value::ofText(key), Value::ofInteger(i)});
    }
    const WriteTarget target{path("deep.db"), path("deep.px")};
    createTable(definition, rows, target);

    int levels = 0;
    EXPECT_EQ(checkPrimaryIndex(target.db, target.px, &levels), "");
    EXPECT_GE(levels, c.minLevels);
    // The row counts are chosen for this limit. Records of 112 bytes go 18 to a 2 KB block, so
    // 7200 rows fill 400 blocks; records of 204 bytes go 4 to a 1 KB block, so 1200 rows fill
    // exactly 300.
    EXPECT_GE(TableHeader::read(target.db).blocksInUse, 300);
    const std::vector<Record> back = readAllRecords(target.db);
    expectSameValues(rows, back);

    // pxlib's view of the tree: its leaf entries are our data blocks. pxlib
    // reads two levels at most (deeper, it adds up the counts of every
    // level below the root), so deeper trees rest on our own check above.
    if (levels > 2)
        return;
    const auto entries = oracle::readPrimaryIndex(target.db.string(), target.px.string());
    const auto chain = walkChain(target.db);
    // Pairs of block number and record count. Comparing the lists in order also checks that the
    // leaves follow the chain of data blocks.
    std::vector<std::pair<int, int>> pxlibLeaves, blocks;
    for (const auto& e : entries)
        if (e.level == 1)
            pxlibLeaves.emplace_back(e.block, e.records);
    for (const auto& b : chain)
        blocks.emplace_back(b.number, b.records);
    EXPECT_EQ(pxlibLeaves, blocks);
    EXPECT_EQ(oracle::readAllWithIndex(target.db.string(), target.px.string()).size(), rows.size());
}

INSTANTIATE_TEST_SUITE_P(Trees, DeepIndex,
                         ::testing::Values(DepthCase{"long_key_two_levels", 0, 2, 7200, 2},
                                           DepthCase{"wide_alpha_key_many_levels", 200, 1, 1200, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- rewriting the engine's own keyed tables ----

struct FixtureCase {
    const char* db;
    const char* px;
};

class FixtureRewrite : public WriterTest, public ::testing::WithParamInterface<FixtureCase> {};

// Rewriting a table with its own rows has to reproduce it: the same records in the same blocks,
// the same index entries and the same header apart from the update time.
TEST_P(FixtureRewrite, UnchangedRowsKeepRecordsHeaderAndIndex)
{
    const FixtureCase& c = GetParam();
    const fs::path db = copyFixture(c.db);
    const fs::path px = copyFixture(c.px);
    const std::vector<std::uint8_t> originalDb = readBytes(db), originalPx = readBytes(px);
    const std::vector<Record> rows = readAllRecords(db);
    const WriteTarget target{path("out.db"), path("out.px")};

    // The clock is read on both sides of the rewrite because the second can change in between; the
    // stamp written is checked against these two readings.
    const std::time_t before = std::time(nullptr);
    rewriteTable(db, rows, target);
    const std::time_t after = std::time(nullptr);

    EXPECT_EQ(readBytes(db), originalDb) << "the original was touched";
    EXPECT_EQ(readBytes(px), originalPx);
    EXPECT_EQ(readAllRecords(target.db), rows);
    EXPECT_EQ(oracle::readAll(target.db.string()), oracle::readAll(db.string()));

    // The engine's tables are packed already: the only header field a
    // rewrite of the same rows changes is the update time.
    const TableHeader in = TableHeader::read(db);
    const TableHeader out = TableHeader::read(target.db);
    ASSERT_EQ(out.raw.size(), in.raw.size());
    // Collects the differing header offsets. Only the four bytes at 0x60 may be among them, and
    // only in an extended header; a header without that part must come out identical.
    std::set<std::size_t> changed;
    for (std::size_t i = 0; i < in.raw.size(); ++i)
        if (in.raw[i] != out.raw[i])
            changed.insert(i);
    for (std::size_t i : changed)
        EXPECT_TRUE(i >= 0x60 && i < 0x64 && in.extended) << "header byte 0x" << std::hex << i << " changed";
    if (in.extended) {
        if (in.fileVersion <= 9)
            EXPECT_TRUE(out.updateTime == HeaderUpdate::dosTime(before) || out.updateTime == HeaderUpdate::dosTime(after))
                << "a DOS-era file keeps DOS stamps";
        else
            EXPECT_TRUE(out.updateTime >= before && out.updateTime <= after);
    }
    // Records: the same bytes in the same blocks.
    const auto inChain = walkChain(db), outChain = walkChain(target.db);
    ASSERT_EQ(inChain.size(), outChain.size());
    for (std::size_t i = 0; i < inChain.size(); ++i) {
        EXPECT_EQ(inChain[i].records, outChain[i].records);
        EXPECT_EQ(inChain[i].firstRecord, outChain[i].firstRecord);
    }
    // The index: header as it was, the engine's tree rebuilt, read by pxlib.
    const TableHeader pxIn = TableHeader::read(px), pxOut = TableHeader::read(target.px);
    // The index header has to match byte for byte, which also fixes its root, its level count and
    // its sort order.
    EXPECT_EQ(pxOut.raw, pxIn.raw);
    EXPECT_EQ(checkPrimaryIndex(target.db, target.px), "");
    const auto entriesIn = oracle::readPrimaryIndex(db.string(), px.string());
    const auto entriesOut = oracle::readPrimaryIndex(target.db.string(), target.px.string());
    // Entries are compared one by one, keys included, so a tree that is valid but split
    // differently from the engine's would fail.
    ASSERT_EQ(entriesOut.size(), entriesIn.size());
    for (std::size_t i = 0; i < entriesIn.size(); ++i) {
        EXPECT_EQ(entriesOut[i].level, entriesIn[i].level);
        EXPECT_EQ(entriesOut[i].block, entriesIn[i].block);
        EXPECT_EQ(entriesOut[i].records, entriesIn[i].records);
        EXPECT_EQ(entriesOut[i].key, entriesIn[i].key);
    }
    EXPECT_EQ(oracle::readAllWithIndex(target.db.string(), target.px.string()), oracle::readAll(db.string()));
}

INSTANTIATE_TEST_SUITE_P(EngineTables, FixtureRewrite,
                         ::testing::Values(FixtureCase{"STORE.DB", "STORE.PX"},
                                           FixtureCase{"AREACODE.DB", "AREACODE.PX"},
                                           FixtureCase{"GENERAL.DB", "GENERAL.PX"},
                                           FixtureCase{"SERVER.DB", "SERVER.PX"},
                                           FixtureCase{"long.db", "long.px"}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension and its dot are dropped: STORE.DB becomes STORE.
                             std::string n = info.param.db;
                             return n.substr(0, n.find('.'));
                         });

TEST_F(WriterTest, RewriteWithNewRowsUpdatesCountsChainAndAutoIncrement)
{
    const fs::path db = copyFixture("long.db");
    copyFixture("long.px");
    std::vector<Record> rows = readAllRecords(db);  // Id (AutoInc, key) 1..3, counter 3
    // The key is left blank in all 600 rows. Numbers have to be assigned before keys are checked,
    // or these rows would count as duplicates.
    for (int i = 0; i < 600; ++i)
        rows.push_back({Value::null(), Value::ofInteger(i)});
    const WriteTarget target{path("more.db"), path("more.px")};
    rewriteTable(db, rows, target);

    const TableHeader h = TableHeader::read(target.db);
    EXPECT_EQ(h.recordCount, 603u);
    EXPECT_EQ(h.autoIncrement, 603u);
    const int capacity = h.blockCapacity();
    // Rounds up to whole blocks: with a capacity of 100, (603 + 99) / 100 gives 7.
    const int blocks = (603 + capacity - 1) / capacity;
    EXPECT_EQ(h.blocksInUse, blocks);
    EXPECT_EQ(h.blocksInFile, blocks);
    EXPECT_EQ(h.firstBlock, 1);
    EXPECT_EQ(h.lastBlock, blocks);
    EXPECT_EQ(h.firstFreeBlock, 0);
    EXPECT_EQ(fs::file_size(target.db), std::uintmax_t(h.headerSize) + std::uintmax_t(blocks) * h.blockSize);
    const std::vector<Record> back = readAllRecords(target.db);
    ASSERT_EQ(back.size(), 603u);
    // The counter stood at 3, so the new rows take 4 to 603 and the last of them holds the highest
    // number.
    EXPECT_EQ(back[602][0], Value::ofInteger(603));
    EXPECT_EQ(checkPrimaryIndex(target.db, target.px), "");
    EXPECT_EQ(oracle::readAllWithIndex(target.db.string(), target.px.string()).size(), 603u);

    // Every block full but the last.
    const auto chain = walkChain(target.db);
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number for an empty
    // chain.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        EXPECT_EQ(chain[i].records, capacity);
}

// Adds rows with text keys to an engine table. The rows are appended at the end and must be sorted
// before the rewrite, which refuses keys out of order instead of sorting them.
TEST_F(WriterTest, NewAlphaKeysUnderAnsiDriverAreSortedAndIndexed)
{
    const fs::path db = copyFixture("SERVER.DB");
    copyFixture("SERVER.PX");
    // The sort needs the table's own description, its key fields and collation, so this is taken
    // from the copied header and not built by hand.
    const TableInfo info = TableHeader::read(db).info(db);
    std::vector<Record> rows = readAllRecords(db);
    rows.push_back({Value::ofText("P"), Value::ofText("/ADDRESS"), Value::ofText("HERCULES"), Value::ofText("A")});
    rows.push_back({Value::ofText("G"), Value::ofText("/MAILLIST"), Value::null(), Value::null()});
    sortIntoKeyOrder(info, rows);
    std::vector<std::string> uris;
    for (const Record& r : rows)
        uris.push_back(r[0].text + r[1].text);
    // The key spans two fields, joined here for comparison. A key that is the beginning of another
    // sorts first: G/MAILLIST before G/MAILLIST.HTM.
    EXPECT_EQ(uris, (std::vector<std::string>{"G/MAILLIST", "G/MAILLIST.HTM", "G/SRCHLIST.HTM", "P/ADDRESS",
                                              "P/NEWCUST", "P/SEARCHLIST"}));
    const WriteTarget target{path("server2.db"), path("server2.px")};
    rewriteTable(db, rows, target);
    EXPECT_EQ(readAllRecords(target.db), rows);
    EXPECT_EQ(checkPrimaryIndex(target.db, target.px), "");
    EXPECT_EQ(oracle::readAllWithIndex(target.db.string(), target.px.string()).size(), rows.size());
}

// Dropping all rows must also reset the block chain: the first block becomes 0, the blocks are
// gone from the file and the index falls back to 0 levels.
TEST_F(WriterTest, RewriteWithNoRowsLeavesHeaderOnlyFiles)
{
    const fs::path db = copyFixture("GENERAL.DB");
    copyFixture("GENERAL.PX");
    const WriteTarget target{path("none.db"), path("none.px")};
    rewriteTable(db, {}, target);
    const TableHeader h = TableHeader::read(target.db);
    EXPECT_EQ(h.recordCount, 0u);
    EXPECT_EQ(h.firstBlock, 0);
    EXPECT_EQ(fs::file_size(target.db), 2048u);
    EXPECT_EQ(TableHeader::read(target.px).indexLevels, 0);
    EXPECT_TRUE(readAllRecords(target.db).empty());
}

TEST_F(WriterTest, SortIntoKeyOrderSortsNumbersByValue)
{
    const fs::path db = copyFixture("GENERAL.DB");
    copyFixture("GENERAL.PX");
    const TableInfo info = TableHeader::read(db).info(db);
    std::vector<Record> rows;
    // Sorted as text these would come out differently, and sorted as unsigned numbers the
    // negatives would land at the end.
    for (int id : {5, -300, 70000, 0, -2})
        rows.push_back({Value::ofInteger(id), Value::ofText("n"), Value::ofReal(1)});
    sortIntoKeyOrder(info, rows);
    std::vector<std::int64_t> ids;
    for (const Record& r : rows)
        ids.push_back(r[0].integer);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-300, -2, 0, 5, 70000}));

    // Repeats the key -300 at the far end of the sorted list. A sort that worked directly on the
    // caller's rows would have moved it to the front before the duplicate was noticed.
    rows.push_back(rows.front());
    const std::vector<Record> before = rows;
    EXPECT_THROW(sortIntoKeyOrder(info, rows), ParadoxError);
    EXPECT_EQ(rows, before) << "a failed sort must leave the rows as they were";
}

// Each half of the target pair is tried on its own, because writing over either the table or its
// index would destroy data still needed.
TEST_F(WriterTest, TargetMayNotBeTheOriginal)
{
    const fs::path db = copyFixture("long.db");
    const fs::path px = copyFixture("long.px");
    const auto bytes = readBytes(db);
    EXPECT_THROW(rewriteTable(db, readAllRecords(db), {db, path("x.px")}), ParadoxError);
    EXPECT_THROW(rewriteTable(db, readAllRecords(db), {path("x.db"), px}), ParadoxError);
    EXPECT_EQ(readBytes(db), bytes);
}

// ---- refusals: nothing is written ----

struct RefusalCase {
    const char* name;
    // Prepares the folder and returns the table to rewrite.
    std::function<fs::path(const WriterTest&)> prepare;
    // A phrase that must occur in the error text, so a table refused for a different reason does
    // not pass.
    const char* message;
};

// The helpers are protected in WriterTest. Making them public here lets the free functions and
// lambdas that prepare a case call them.
class Refusal : public WriterTest, public ::testing::WithParamInterface<RefusalCase> {
public:
    using WriterTest::copyFixture;
    using WriterTest::path;
};

// Copies a table and sets one byte of it, which turns a rewritable table into one that must be
// refused. Pass null for `px` when the table has no index; at() throws if the offset lies outside
// the file.
fs::path patched(const Refusal& t, const char* db, const char* px, std::size_t offset, std::uint8_t value)
{
    const fs::path table = t.copyFixture(db);
    if (px)
        t.copyFixture(px);
    auto bytes = readBytes(table);
    bytes.at(offset) = value;
    writeBytes(table, bytes);
    return table;
}

// Puts one more file beside a complete, rewritable copy of long.db, so that the added file is the
// only possible reason for a refusal. Without content the file is empty and its name alone has to
// count.
fs::path withFile(const Refusal& t, const std::string& name, const std::string& content = "")
{
    const fs::path table = t.copyFixture("long.db");
    t.copyFixture("long.px");
    writeBytes(t.path(name), std::vector<std::uint8_t>(content.begin(), content.end()));
    return table;
}

TEST_P(Refusal, IsAnErrorAndWritesNothing)
{
    const RefusalCase& c = GetParam();
    const fs::path db = c.prepare(*this);
    try {
        // The check on its own must name both the reason and the table, here by its file name
        // without extension.
        checkRewritable(db);
        FAIL() << "checkRewritable accepted it";
    } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(db.stem().string()), std::string::npos) << e.what();
    }
    const WriteTarget target{path("out.db"), path("out.px")};
    // Passing no rows rules out a complaint about the rows: the rewrite has to refuse because of
    // the table itself.
    EXPECT_THROW(rewriteTable(db, {}, target), ParadoxError);
    EXPECT_FALSE(fs::exists(target.db));
    EXPECT_FALSE(fs::exists(target.px));
}

// Pairs each obstacle with the phrase its error must contain. The lambdas touch files only when
// their test runs, not while the list is built.
std::vector<RefusalCase> refusalCases()
{
    std::vector<RefusalCase> cases = {
        {"secondary_index", [](const WriterTest& t) {
             // `prepare` takes the base class because Refusal is declared after the case type. The
             // cast down is valid since the test passes itself, an object derived from Refusal.
             const auto& r = static_cast<const Refusal&>(t);
             for (const char* f : {"C.PX", "C.X02", "C.Y02"})
                 r.copyFixture(f);
             return r.copyFixture("C.DB");
         }, "secondary index"},
        {"composite_index", [](const WriterTest& t) {
             const auto& r = static_cast<const Refusal&>(t);
             // Renaming the copy makes it an index file of long.db. The unrelated.txt added next
             // must not matter; it is there because withFile needs a file to write.
             r.copyFixture("C.X02", "long.XG0");
             return withFile(r, "unrelated.txt");
         }, "secondary index"},
        {"password", [](const WriterTest& t) {
             return static_cast<const Refusal&>(t).copyFixture("encrypted.db");
         }, "password-protected"},
        {"aux_passwords", [](const WriterTest& t) { return patched(static_cast<const Refusal&>(t), "long.db", "long.px", 0x3D, 1); }, "password-protected"},
        {"write_protected", [](const WriterTest& t) { return patched(static_cast<const Refusal&>(t), "long.db", "long.px", 0x38, 1); }, "write-protected"},
        {"modified_flag_14", [](const WriterTest& t) { return patched(static_cast<const Refusal&>(t), "long.db", "long.px", 0x14, 1); }, "rebuild"},
        {"modified_flag_2A", [](const WriterTest& t) { return patched(static_cast<const Refusal&>(t), "SERVER.DB", "SERVER.PX", 0x2A, 1); }, "rebuild"},
        {"index_update_4F", [](const WriterTest& t) { return patched(static_cast<const Refusal&>(t), "CONTACTS.DB", nullptr, 0x4F, 1); }, "rebuild"},
        {"integrity_byte_55", [](const WriterTest& t) { return patched(static_cast<const Refusal&>(t), "GENERAL.DB", "GENERAL.PX", 0x55, 2); }, "referential integrity"},
        {"val_refers_to_table", [](const WriterTest& t) {
             // 14 bytes: four, the nine of PARENT.DB and a closing zero. The explicit length keeps
             // the zeros, and LONG.VAL beside long.db shows that the name match ignores case.
             return withFile(static_cast<const Refusal&>(t), "LONG.VAL", std::string("\xE8\x01\x01\x00PARENT.DB\0", 14));
         }, "refer to another table"},
        {"memo_field", [](const WriterTest& t) {
             const auto& r = static_cast<const Refusal&>(t);
             r.copyFixture("memo.px");
             r.copyFixture("memo.mb");
             return r.copyFixture("memo.db");
         }, "blob"},
        {"primary_index_missing", [](const WriterTest& t) { return static_cast<const Refusal&>(t).copyFixture("GENERAL.DB"); }, "primary index"},
        {"index_of_other_sort_order", [](const WriterTest& t) {
             const auto& r = static_cast<const Refusal&>(t);
             // The data file is left as it is and only the index header is altered, so the two
             // files disagree with each other.
             const fs::path db = r.copyFixture("long.db");
             auto px = readBytes(korvix::test::paradox::fixture("long.px"));
             px.at(0x29) = 0x11;
             writeBytes(r.path("long.px"), px);
             return db;
         }, "sort order"},
    };
    for (const char* lock : {"PDOXUSRS.LCK", "PARADOX.LCK", "PDOXUSRS.NET", "pdoxusrs.net", "PARADOX.NET",
                             "PARADOX.DRO", "LONG.LCK"}) {
        // Captured by value, so the stored function owns its copy after the loop has ended. The
        // case name can stay a plain pointer because string literals live as long as the program.
        const std::string name = lock;
        cases.push_back({lock, [name](const WriterTest& t) { return withFile(static_cast<const Refusal&>(t), name); },
                         "lock file"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::ValuesIn(refusalCases()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // Lock file names contain dots, which are not allowed in test names:
                             // PDOXUSRS.LCK becomes PDOXUSRS_LCK. The cast is needed because
                             // isalnum is undefined for negative char values.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(WriterTest, ValidityChecksWithoutTableReferencesDoNotBlock)
{
    const fs::path db = copyFixture("long.db");
    copyFixture("long.px");
    // Starts with the same four bytes as the refused file above but has a zero where that one
    // holds a table name, so the mere presence of a .VAL file must not block a rewrite.
    writeBytes(path("long.VAL"), {0xE8, 0x01, 0x01, 0x00, 0x00});
    EXPECT_NO_THROW(checkRewritable(db));
}

// ---- rows the table cannot take ----

struct BadRowsCase {
    const char* name;
    const char* db;
    const char* px;
    // Edits the rows just read from a good table, so the edit is the only thing wrong with them.
    std::function<void(std::vector<Record>&)> change;
    const char* message;
};

class BadRows : public WriterTest, public ::testing::WithParamInterface<BadRowsCase> {};

// Here the table can be rewritten and the rows cannot. The rows must be checked before output
// appears, as neither file may exist afterwards.
TEST_P(BadRows, AreRefusedAndNothingIsWritten)
{
    const BadRowsCase& c = GetParam();
    const fs::path db = copyFixture(c.db);
    if (c.px)
        copyFixture(c.px);
    std::vector<Record> rows = readAllRecords(db);
    c.change(rows);
    const WriteTarget target{path("out.db"), path("out.px")};
    try {
        rewriteTable(db, rows, target);
        FAIL() << "accepted";
    } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(target.db));
    EXPECT_FALSE(fs::exists(target.px));
}

// Error texts count rows from 1 while the lambdas index from 0, so a change to rows[4] is reported
// as row 5. The out-of-order case swaps two neighbours, the smallest disorder there is.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRows,
    ::testing::Values(
        BadRowsCase{"text_too_long", "SERVER.DB", "SERVER.PX",
                    [](auto& rows) { rows[3][3] = Value::ofText(std::string(81, 'X')); }, "needs 81 bytes"},
        BadRowsCase{"not_in_code_page", "CONTACTS.DB", nullptr,
                    [](auto& rows) { rows[0][1] = Value::ofText("\u6F22\u5B57"); }, "CONTACTS.DB: row 1"},
        BadRowsCase{"duplicate_key", "GENERAL.DB", "GENERAL.PX",
                    [](auto& rows) { rows.insert(rows.begin() + 1, rows[1]); }, "same key"},
        BadRowsCase{"keys_out_of_order", "AREACODE.DB", "AREACODE.PX",
                    [](auto& rows) { std::swap(rows[10], rows[11]); }, "not in key order"},
        BadRowsCase{"dictionary_case_unknown", "SERVER.DB", "SERVER.PX",
                    [](auto& rows) {
                        // Mixed case is the point: how `a` ranks against `B` depends on the
                        // collation, and the writer must refuse instead of guessing. The keys in
                        // capitals used in the earlier SERVER.DB test are accepted.
                        rows[2][0] = Value::ofText("a");
                        rows[3][0] = Value::ofText("B");
                    },
                    "cannot be ordered for certain"},
        BadRowsCase{"ascii_key_beyond_7_bits", "STORE.DB", "STORE.PX",
                    [](auto& rows) { rows[1][0] = Value::ofText("\u00E9"); }, "cannot be ordered for certain"},
        BadRowsCase{"wrong_value_count", "long.db", "long.px",
                    [](auto& rows) { rows[1].pop_back(); }, "row 2 has 1 values"},
        BadRowsCase{"number_for_text", "CONTACTS.DB", nullptr,
                    [](auto& rows) { rows[4][2] = Value::ofInteger(1); }, "row 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// HP Roman-8 has no Windows number: the table says so by its driver alone,
// as the engine writes it, and reads and rewrites as Roman-8.
TEST_F(WriterTest, Roman8TablesAreNamedByTheirDriverAndKeepTheirText)
{
    TableDefinition definition;
    definition.fields = {{"Id", FieldType::Short, 2}, {"Name", FieldType::Alpha, 12}};
    definition.codePage = codepages::kHpRoman8;
    const WriteTarget target{path("roman8.db"), path("roman8.px")};
    const std::vector<Record> rows{{Value::ofInteger(1), Value::ofText("Š½ƒ¶")},
                                   {Value::ofInteger(2), Value::ofText("Größe ±")}};
    createTable(definition, rows, target);

    // The stored code page is 0, so the reader must work out Roman-8 from the sort order and its
    // driver name; codePage holds that result.
    const TableHeader h = TableHeader::read(target.db);
    EXPECT_EQ(h.storedCodePage, 0);
    EXPECT_EQ(h.sortOrder, 20);
    EXPECT_EQ(h.sortOrderId, "BLROM800");
    EXPECT_EQ(h.codePage, codepages::kHpRoman8);
    const auto file = readBytes(target.db);
    // Skips the file header and the 6 bytes that open a block to reach the first record, 14 bytes
    // long: 2 for the Id and 12 for the Name. The text therefore starts at offset 2.
    const std::string stored(file.begin() + h.headerSize + 6, file.begin() + h.headerSize + 6 + 14);
    EXPECT_EQ(stored.substr(2, 4), "\xEB\xF8\xBE\xF4");
    // iconv decodes the stored bytes independently, so an error shared by the project's own
    // encoder and decoder would still show up.
    EXPECT_EQ(test::paradox::iconvToUtf8(stored.substr(2, 4), "HP-ROMAN8"), "Š½ƒ¶");
    EXPECT_EQ(readAllRecords(target.db), rows);

    std::vector<Record> more = rows;
    more.push_back({Value::ofInteger(3), Value::ofText("Ÿ ÿ — ■")});
    const WriteTarget again{path("again.db"), path("again.px")};
    rewriteTable(target.db, more, again);
    EXPECT_EQ(TableHeader::read(again.db).storedCodePage, 0);
    EXPECT_EQ(readAllRecords(again.db), more);
    // Text outside Roman-8 is refused, naming it.
    try {
        rewriteTable(target.db, {{Value::ofInteger(4), Value::ofText("€")}}, again);
        FAIL() << "accepted";
    } catch (const ParadoxError& e) {
        // The message check makes sure that the euro sign is the cause and that the text names the
        // code page.
        EXPECT_NE(std::string(e.what()).find("HP Roman-8"), std::string::npos) << e.what();
    }
}

// Text keys need a known collation to be put in order and indexed. The error has to name the
// driver, and the check must come before the data file is created.
TEST_F(WriterTest, AlphaKeyUnderUnknownCollationIsRefused)
{
    TableDefinition definition;
    definition.fields = {{"Name", FieldType::Alpha, 10}};
    definition.keyFieldCount = 1;
    definition.codePage = 936;  // language driver "china": collation not known here
    const WriteTarget target{path("china.db"), path("china.px")};
    try {
        createTable(definition, {{Value::ofText("a")}, {Value::ofText("b")}}, target);
        FAIL() << "accepted";
    } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find("china"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(target.db));
    // A numeric key is fine under any driver.
    definition.fields = {{"Id", FieldType::Short, 2}, {"Name", FieldType::Alpha, 10}};
    createTable(definition, {{Value::ofInteger(-1), Value::ofText("\u6F22")}, {Value::ofInteger(4), Value::null()}}, target);
    EXPECT_EQ(readAllRecords(target.db).size(), 2u);
}

TEST_F(WriterTest, AsciiKeysFollowCharacterCodes)
{
    TableDefinition definition;
    definition.fields = {{"Name", FieldType::Alpha, 10}, {"Sub", FieldType::Short, 2}};
    definition.keyFieldCount = 2;
    definition.codePage = 437;
    std::vector<Record> rows;
    // Six names times two sub-keys give twelve rows. Each pair is added with 2 before -1, so the
    // second key field has to be sorted as well.
    for (const char* name : {"b", "B", "", "A-1", "A", "A 2"})
        for (int sub : {2, -1})
            rows.push_back({Value::ofText(name), Value::ofInteger(sub)});
    TableInfo info;
    info.keyed = true;
    info.keyFieldCount = 2;
    info.fields = definition.fields;
    info.codePage = 437;
    info.sortOrderId = "ascii";
    sortIntoKeyOrder(info, rows);
    std::vector<std::string> order;
    for (const Record& r : rows)
        order.push_back(r[0].text + "/" + std::to_string(r[1].integer));
    // Blank text comes first, then plain character codes: space (0x20) before hyphen (0x2D) puts A
    // 2 before A-1, and capitals precede small letters. Within a name, -1 comes before 2 as a
    // signed number.
    EXPECT_EQ(order, (std::vector<std::string>{"/-1", "/2", "A/-1", "A/2", "A 2/-1", "A 2/2", "A-1/-1", "A-1/2",
                                               "B/-1", "B/2", "b/-1", "b/2"}));
    const WriteTarget target{path("ascii.db"), path("ascii.px")};
    createTable(definition, rows, target);
    EXPECT_EQ(checkPrimaryIndex(target.db, target.px), "");
}

}  // namespace
