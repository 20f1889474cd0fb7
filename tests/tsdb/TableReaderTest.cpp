/*
 * Checks that Paradox tables read back with the right fields and values, and that damaged or
 * unsuitable files end in a ParadoxError with a telling message. The input is a fixture used in
 * place, a table that pxlib writes into a scratch folder, or a copy there whose bytes are patched
 * before it is opened. Records are taken whole through next() or readAllRecords(), or one field at
 * a time through advance() and field(), then compared with listed values, with the rows written or
 * with pxlib's reading. Parameterized suites repeat one test body over tables of cases, and the
 * reader's position and failed state last until rewind().
 */
#include "ReaderTestTables.h"
#include "PxlibOracle.h"
#include "tsdb/paradox/CodePages.h"
#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/TableHeader.h"
#include "tsdb/paradox/TableReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

using namespace korvix::px;
namespace tp = korvix::test::paradox;
namespace oracle = korvix::test::pxlib;

namespace {

// The text comes from a C string and so ends at its first NUL; the bytes.db case, whose value
// contains NULs, is built with tp::bytes and an explicit length instead.
Value T(const char* s) { return Value::ofText(s); }
Value I(std::int64_t v) { return Value::ofInteger(v); }
Value R(double v) { return Value::ofReal(v); }
// A null is a value of its own, not a zero: the last row of bcd.db expects 0.0, then null, then
// 0.9999.
const Value N = Value::null();

std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Compares the leading records only, while count covers the whole table: AREACODE.DB lists one
// expected row but must deliver 135. A failed ASSERT leaves just this helper, so the calling test
// carries on after it.
void expectRows(const std::vector<Record>& actual, const std::vector<Record>& expected, std::size_t count)
{
    ASSERT_EQ(actual.size(), count);
    // Keeps actual[r] in range below, since the loop runs over the expected rows.
    ASSERT_LE(expected.size(), actual.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        // The field counts must match before the inner loop may index both records with f.
        ASSERT_EQ(actual[r].size(), expected[r].size()) << "record " << r;
        for (std::size_t f = 0; f < expected[r].size(); ++f)
            EXPECT_TRUE(tp::sameValue(actual[r][f], expected[r][f]))
                << "record " << r << " field " << f << ": " << tp::describe(actual[r][f]) << ", expected "
                << tp::describe(expected[r][f]);
    }
}

// One engine-made table and what reading it must give. Here count is the number of records in the
// table, which may exceed rows.size(); rows needs at least one entry because the test compares the
// first record again after a rewind.
struct FixtureCase {
    const char* file;
    int version;
    bool keyed;
    std::size_t count;
    std::vector<std::string> names;
    std::vector<Record> rows;  // the first rows, or all
};

class EngineFixtures : public ::testing::TestWithParam<FixtureCase> {};

// Values as an independent reader reports them for these engine-made files.
TEST_P(EngineFixtures, OpenWithTheExpectedFieldsAndValues)
{
    const FixtureCase& c = GetParam();
    auto reader = TableReader::open(tp::fixture(c.file));
    const TableInfo& info = reader->info();
    EXPECT_EQ(info.fileVersion, c.version);
    EXPECT_EQ(info.keyed, c.keyed);
    EXPECT_EQ(info.recordCount, c.count);
    // Stops the test on a different field count, as the loop below indexes info.fields by the
    // expected names.
    ASSERT_EQ(info.fields.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i)
        EXPECT_EQ(info.fields[i].name, c.names[i]);
    std::vector<Record> rows;
    Record r;
    while (reader->next(r))
        rows.push_back(r);
    // Counts the records that next() really delivered, whereas the check above took recordCount
    // from the header; the two could differ.
    expectRows(rows, c.rows, c.count);

    // The reader now stands past the last record. Rewinding must make it usable again and start
    // from the first record, not the second.
    reader->rewind();
    ASSERT_TRUE(reader->next(r));
    ASSERT_FALSE(c.rows.empty());
    EXPECT_TRUE(tp::sameValue(r[0], c.rows[0][0]));
}

// 111 characters: ten times eleven digits and a newline. The first memo of memo.db is five such
// lines, 555 characters, and the second is a single short line.
const std::string kMemoLine = repeated("01234567890", 10) + "\n";

// The cases span file versions 3 to 12, keyed and unkeyed tables, and nulls in number, date, time
// and timestamp fields. A new case needs the full record count even if it lists only its first
// rows.
INSTANTIATE_TEST_SUITE_P(
    Paradox, EngineFixtures,
    ::testing::Values(
        FixtureCase{"STORE.DB", 3, true, 4, {"Store #", "Store Name", "Store City", "Store State"},
                    {{T("A"), T("Video Village"), T("San Mateo"), T("CA")},
                     {T("B"), T("Video Outtakes"), T("Reno"), T("NV")},
                     {T("C"), T("The Video Stop"), T("Eugene"), T("OR")},
                     {T("D"), T("Video West"), T("Los Angeles"), T("CA")}}},
        FixtureCase{"AREACODE.DB", 9, true, 135, {"Area Code", "Country", "Full State", "State"},
                    {{T("201"), T("United States"), T("New Jersey"), T("NJ")}}},
        FixtureCase{"GENERAL.DB", 11, true, 3, {"ID", "NAME", "MONEYS"},
                    {{I(1), T("Mari"), R(100.0)}, {I(2), T("Katty"), R(150.0)}, {I(333333333), T("Elizabet"), R(75.0)}}},
        FixtureCase{"C.DB", 11, true, 3, {"C", "A", "B"}, {{I(1), I(1), I(4)}, {I(2), I(2), I(5)}, {I(3), I(3), I(6)}}},
        FixtureCase{"long.db", 11, true, 3, {"Id", "LONG"}, {{I(1), I(1)}, {I(2), I(2)}, {I(3), N}}},
        FixtureCase{"SERVER.DB", 12, true, 4, {"REQTYPE", "URI", "LIBRARY", "HANDLER"},
                    {{T("G"), T("/MAILLIST.HTM"), T("HERCULES"), T("OUTPUT_MAIL_LIST")},
                     {T("G"), T("/SRCHLIST.HTM"), T("HERCULES"), T("BUILD_SEARCH_FORM")},
                     {T("P"), T("/NEWCUST"), T("HERCULES"), T("ENTER_NEW_CUSTOMER")},
                     {T("P"), T("/SEARCHLIST"), T("HERCULES"), T("OUTPUT_FILTERED_MAIL_LIST")}}},
        FixtureCase{"CONTACTS.DB", 12, false, 55, {"Last Name", "First Name", "Company", "Phone"},
                    {{T("Pan"), T("Jerry"), T("Kauai Dive Shoppe"), T("808-555-0270")}}},
        FixtureCase{"DECIMAL.DB", 12, false, 9, {"DECIMAL"},
                    {{R(-200.0)}, {R(-20.0)}, {R(-1.0)}, {R(1.0)}, {R(20.0)}, {R(200.0)}, {R(200.36)}, {R(1.37)}, {R(-1.387)}}},
        FixtureCase{"bcd.db", 11, false, 3, {"A", "B", "C"},
                    {{R(1.23), R(1.0), R(0.123)}, {R(-1.23), R(-1.0), R(-0.123)}, {R(0.0), N, R(0.9999)}}},
        // The field holds the characters "1", "2", "3" each followed by a NUL, then zeros.
        FixtureCase{"bytes.db", 11, false, 1, {"BYTES"},
                    {{tp::bytes(std::string("1\0" "2\0" "3", 5) + std::string(250, '\0'))}}},
        FixtureCase{"date35.db", 4, false, 3, {"DATE"},
                    {{tp::date(2018, 1, 1)}, {tp::date(2018, 2, 1)}, {tp::date(2018, 1, 2)}}},
        FixtureCase{"date4.db", 9, false, 3, {"DATE"},
                    {{tp::date(2018, 1, 1)}, {tp::date(2018, 2, 1)}, {tp::date(2018, 1, 2)}}},
        FixtureCase{"date5.db", 11, false, 3, {"DATE", "TIME"},
                    {{tp::date(2018, 1, 1), tp::time(10, 0, 0)}, {tp::date(2018, 2, 1), tp::time(10, 30, 0)},
                     {tp::date(2018, 1, 2), tp::time(9, 25, 25)}}},
        FixtureCase{"date7.db", 11, false, 5, {"DATE", "TIME"},
                    {{tp::date(2018, 1, 1), tp::time(10, 0, 0)}, {tp::date(2018, 2, 1), tp::time(10, 30, 0)},
                     {tp::date(2018, 1, 2), tp::time(9, 25, 25)}, {N, tp::time(10, 0, 0)}, {tp::date(2018, 1, 1), N}}},
        FixtureCase{"logical.db", 11, false, 4, {"BOOL"},
                    {{tp::logical(true)}, {tp::logical(false)}, {tp::logical(true)}, {tp::logical(true)}}},
        FixtureCase{"time.db", 11, false, 3, {"Time"}, {{tp::time(1, 0, 1)}, {N}, {tp::time(3, 0, 3)}}},
        FixtureCase{"timestamp.db", 11, false, 2, {"Timestamp"}, {{N}, {tp::timestamp(2020, 2, 1, 1, 0, 1)}}},
        FixtureCase{"memo.db", 11, true, 2, {"Id", "MEMO"},
                    {{I(1), T(repeated(kMemoLine, 5).c_str())}, {I(2), T("01234567890\n")}}}),
    [](const auto& info) { return tp::caseName(info.param.file); });

// The blob kinds: data from the .MB, Graphic and OLE without their prefix.
TEST(TableReader, BlobFieldsComeFromTheBlobFile)
{
    const auto graphic = readAllRecords(tp::fixture("graphic.db"));
    ASSERT_EQ(graphic.size(), 3u);
    for (const auto& row : graphic) {
        // ASSERT rather than EXPECT, because the next line looks into the text member, which holds
        // the raw bytes of a Bytes value.
        ASSERT_EQ(row[1].kind, Value::Kind::Bytes);
        EXPECT_EQ(row[1].text.substr(0, 2), "BM");  // bitmaps, whatever the source format was
    }
    EXPECT_EQ(graphic[2][1].text.size(), 2074678u);
    EXPECT_TRUE(graphic[2][2].isNull());

    // The leader of a 240-byte graphic field holds the start of the same bitmap.
    const auto small = readAllRecords(tp::fixture("graphic240.db"));
    ASSERT_EQ(small.size(), 1u);
    const auto dbBytes = tp::readBytes(tp::fixture("graphic240.db"));
    const auto header = TableHeader::read(tp::fixture("graphic240.db"));
    // Position of the leader in the first record of the first block: past the file header, the
    // 6-byte block header and the 4-byte Id. With a 2048-byte header that is 2058.
    const std::size_t leaderAt = std::size_t(header.headerSize) + 6 + 4;
    // The reader's value is held against bytes taken straight from the .db, so the start of the
    // bitmap is checked without relying on the reader's own blob code.
    EXPECT_EQ(small[0][1].text.substr(0, 240),
              std::string(reinterpret_cast<const char*>(dbBytes.data() + leaderAt), 240));

    const auto ole = readAllRecords(tp::fixture("ole.db"));
    ASSERT_EQ(ole.size(), 1u);
    EXPECT_EQ(ole[0][1].kind, Value::Kind::Bytes);
    EXPECT_NE(ole[0][1].text.find("Paradox Docume"), std::string::npos);

    const auto fmemo = readAllRecords(tp::fixture("fmemo.db"));
    ASSERT_EQ(fmemo.size(), 2u);
    EXPECT_EQ(fmemo[0][1].kind, Value::Kind::Bytes);
    EXPECT_NE(fmemo[1][1].text.find("0123456789"), std::string::npos);
}

TEST(TableReader, EncryptedTableIsRefusedClearly)
{
    try {
        TableReader::open(tp::fixture("encrypted.db"));
        // FAIL() returns from the test and throws nothing, so the handler below cannot mistake it
        // for the expected refusal.
        FAIL() << "opened";
    } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find("encrypted.db"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("password-protected"), std::string::npos);
    }
}

// An engine-made table whose header names no code page but the driver
// "SQL Link ROMAN8": text is HP Roman-8, as an independent decoder reads it.
TEST(TableReader, TextOfARoman8TableWithoutCodePageIsDecodedAsRoman8)
{
    tp::ScratchDir dir;
    auto bytes = tp::readBytes(tp::fixture("SERVER.DB"));
    tp::setLanguageDriver(bytes, "BLROM800", 20, 0);
    const std::string original = "HERCULES";
    // The header size is a little-endian word at offset 2: bytes 00 08 give 2048. The search
    // starts there so that only record data can match, not text in the header.
    const auto headerSize = std::size_t(bytes[2] | bytes[3] << 8);
    const auto at = std::search(bytes.begin() + std::ptrdiff_t(headerSize), bytes.end(), original.begin(),
                                original.end());
    // Guards the copy below, which would otherwise write past the end of the vector.
    ASSERT_NE(at, bytes.end());
    // Four bytes replace the letters HERC of the first match, leaving ULES. The length stays the
    // same, so no later field or record moves.
    const std::string patched = "\xEB\xF8\xBE\xF4";
    std::copy(patched.begin(), patched.end(), at);
    const auto db = dir / "SERVER.DB";
    tp::writeBytes(db, bytes);

    const std::string expected = tp::iconvToUtf8(patched + "ULES", "HP-ROMAN8");
    // Pins iconv's result to a written-out text. If the system's HP-ROMAN8 conversion is missing
    // or differs, the test stops here and the reader is not blamed.
    ASSERT_EQ(expected, "Š½ƒ¶ULES");
    auto reader = TableReader::open(db);
    EXPECT_EQ(reader->info().codePage, codepages::kHpRoman8);
    Record r;
    ASSERT_TRUE(reader->next(r));
    EXPECT_TRUE(tp::sameValue(r[2], T(expected.c_str()))) << tp::describe(r[2]);
    EXPECT_TRUE(tp::sameValue(r[1], T("/MAILLIST.HTM"))) << tp::describe(r[1]);
    // The second record was not patched: its plain letters must come out unchanged although the
    // same Roman-8 decoding applies to them.
    ASSERT_TRUE(reader->next(r));
    EXPECT_TRUE(tp::sameValue(r[2], T("HERCULES"))) << tp::describe(r[2]);
}

TEST(TableReader, IndexFilesAreNotReadAsTables)
{
    // A primary index and both files of a secondary index. Each must be refused on opening, before
    // any record is asked for.
    for (const char* f : {"STORE.PX", "C.X02", "C.Y02"})
        EXPECT_THROW(TableReader::open(tp::fixture(f)), ParadoxError) << f;
}

// Every fixture table opens or is refused with a message naming it; none
// crashes, and the tables pxlib can read give the same values through both.
TEST(TableReader, EveryFixtureAgreesWithPxlib)
{
    // Counts the tables that really reached the comparison, so that the test cannot pass merely
    // because each one was skipped or refused.
    int compared = 0;
    for (const auto& file : tp::fixtureTables()) {
        SCOPED_TRACE(file.string());
        std::vector<Record> ours;
        try {
            ours = readAllRecords(file);
        } catch (const ParadoxError& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            // Only the encrypted fixture may be refused; an error from any other table fails the
            // test even if its message names the file.
            EXPECT_EQ(file.filename(), "encrypted.db") << e.what();
            continue;
        }
        // readAllRecords() returns only values, so the table is opened once more for its field
        // types. One blob or BCD field is enough to leave the whole table out of the pxlib
        // comparison.
        const auto info = TableReader::open(file)->info();
        bool pxlibReadable = true;
        for (const auto& f : info.fields)
            pxlibReadable = pxlibReadable && !FieldCodec::isBlob(f.type) && f.type != FieldType::Bcd;
        if (!pxlibReadable)
            continue;
        const auto theirs = oracle::readAll(file.string());
        // Equal record counts are required first, since theirs is indexed by our record numbers.
        // The values are compared as text, with ours put through oracle::format to match pxlib's
        // form.
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t r = 0; r < ours.size(); ++r)
            for (std::size_t f = 0; f < ours[r].size(); ++f)
                EXPECT_EQ(oracle::format(ours[r][f]), theirs[r][f]) << "record " << r << " field " << f;
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// Field by field after advance(), in any order and more than once, gives
// what next() gives, blobs included.
TEST(TableReader, FieldsOnDemandAgreeWithWholeRecords)
{
    tp::ScratchDir dir;
    const auto written = dir / "every_type.db";
    // Adds a table of 700 unkeyed records to the fixtures, so that fields on demand are also tried
    // across block borders.
    oracle::writeTable(written.string(), tp::everyTypeFields(), tp::everyTypeRows(700), 0, 1252);
    auto tables = tp::fixtureTables();
    tables.push_back(written);
    int compared = 0;
    for (const auto& file : tables) {
        SCOPED_TRACE(file.string());
        std::vector<Record> whole;
        try {
            whole = readAllRecords(file);
        } catch (const ParadoxError&) {
            continue;  // refused tables are covered above
        }
        auto reader = TableReader::open(file);
        const std::size_t fields = reader->info().fields.size();
        for (std::size_t r = 0; r < whole.size(); ++r) {
            ASSERT_TRUE(reader->advance()) << "record " << r;
            // Two rounds over the fields, so each one is asked for twice within the same record
            // and the second answer must equal the first.
            for (std::size_t k = 0; k < 2 * fields; ++k) {
                // Walks the fields backwards from a start that shifts with each record. With three
                // fields, record 0 asks for 2, 1, 0, 2, 1, 0 and record 1 for 0, 2, 1, 0, 2, 1. As
                // k % fields is at most fields - 1, the unsigned subtraction cannot wrap.
                const std::size_t f = (fields - 1 - k % fields + r) % fields;
                EXPECT_TRUE(tp::sameValue(reader->field(f), whole[r][f]))
                    << "record " << r << " field " << f << ": " << tp::describe(reader->field(f));
            }
        }
        // Past the last record advance() returns false, and field() must then throw instead of
        // giving the last record's value again.
        EXPECT_FALSE(reader->advance());
        EXPECT_THROW(reader->field(0), ParadoxError);
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// Tables pxlib writes read back as written.
struct PxlibWritten {
    const char* name;
    int rows;
    // Number of leading fields that form the key; 0 writes an unkeyed table.
    int keyFields;
};

class PxlibWrittenTables : public ::testing::TestWithParam<PxlibWritten> {};

TEST_P(PxlibWrittenTables, ReadIdenticallyThroughOurReader)
{
    const auto& c = GetParam();
    tp::ScratchDir dir;
    auto fields = tp::everyTypeFields();
    auto rows = tp::everyTypeRows(c.rows);
    // A key consists of the first fields, so the last field has to move to the front. Rotating the
    // reversed range by one turns A, B, Serial into Serial, A, B. Each row is turned the same way
    // because its values match the fields by position.
    if (c.keyFields > 0) {
        // Serial (AutoInc, ascending) as the key.
        std::rotate(fields.rbegin(), fields.rbegin() + 1, fields.rend());
        for (auto& r : rows)
            std::rotate(r.rbegin(), r.rbegin() + 1, r.rend());
    }
    const auto db = dir / "written.db";
    oracle::writeTable(db.string(), fields, rows, c.keyFields, 1252);
    auto reader = TableReader::open(db);
    EXPECT_EQ(reader->info().keyed, c.keyFields > 0);
    EXPECT_EQ(reader->info().codePage, 1252);
    ASSERT_EQ(reader->info().fields.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(reader->info().fields[i].name, fields[i].name);
        EXPECT_EQ(reader->info().fields[i].type, fields[i].type);
    }
    std::vector<Record> back;
    Record r;
    while (reader->next(r))
        back.push_back(r);
    // All rows are passed as expected, so here each record is compared, not just the first ones.
    // With no rows this checks that next() ends at once.
    expectRows(back, rows, rows.size());
}

INSTANTIATE_TEST_SUITE_P(Paradox, PxlibWrittenTables,
                         ::testing::Values(PxlibWritten{"empty", 0, 0}, PxlibWritten{"one_row", 1, 0},
                                           PxlibWritten{"many_blocks", 700, 0}, PxlibWritten{"keyed", 700, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CodePageText {
    int codePage;
    const char* text;
};

class PxlibCodePages : public ::testing::TestWithParam<CodePageText> {};

// The same text is both written and expected, so it must survive pxlib's encoding to the code page
// and the reader's decoding back to UTF-8.
TEST_P(PxlibCodePages, AlphaIsDecodedByTheHeadersCodePage)
{
    tp::ScratchDir dir;
    const auto db = dir / "cp.db";
    const std::vector<Field> fields{{"Text", FieldType::Alpha, 40}};
    oracle::writeTable(db.string(), fields, {{T(GetParam().text)}}, 0, GetParam().codePage);
    auto reader = TableReader::open(db);
    EXPECT_EQ(reader->info().codePage, GetParam().codePage);
    Record r;
    ASSERT_TRUE(reader->next(r));
    EXPECT_TRUE(tp::sameValue(r[0], T(GetParam().text))) << tp::describe(r[0]);
}

// The samples hold characters outside ASCII, whose bytes depend on the page. Ø is 0x9D in code
// page 850, but that byte means ¥ in 437, so decoding with the wrong page shows in the text.
INSTANTIATE_TEST_SUITE_P(Paradox, PxlibCodePages,
                         ::testing::Values(CodePageText{437, "Prüfung ±5% Ω"}, CodePageText{850, "Ausgang Ø"},
                                           CodePageText{852, "Napięcie łódź"}, CodePageText{1250, "Proud Č ř"},
                                           CodePageText{1251, "Напряжение"}, CodePageText{1252, "Spannung € ä"}),
                         [](const auto& info) { return "cp" + std::to_string(info.param.codePage); });

// A damaged copy of a generated multi-block table, and what the error must say.
struct Damage {
    const char* name;
    // Changes the file's bytes in place and may also shorten them. The header passed in was parsed
    // from the intact table, so its offsets and counts stay right while the bytes are being
    // altered.
    std::function<void(std::vector<std::uint8_t>&, const TableHeader&)> apply;
    // A part of the expected message, not the whole of it; the file's path is checked separately.
    const char* message;
};

// Stores the low 16 bits of v, low byte first: 4000, or 0x0FA0, becomes A0 0F. Both at and at + 1
// must lie within the vector.
void putWord(std::vector<std::uint8_t>& b, std::size_t at, int v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

class DamagedTables : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedTables, AreAnErrorNamingTheFileAndTheProblem)
{
    tp::ScratchDir dir;
    const auto db = dir / "damaged.db";
    oracle::writeTable(db.string(), tp::everyTypeFields(), tp::everyTypeRows(400));
    auto bytes = tp::readBytes(db);
    // Has to be read before the damage is written, since many of the damaged headers can no longer
    // be parsed.
    const auto header = TableHeader::read(db);
    // The cases patch blocks up to number 4 and expect the chain to go on behind them; with a
    // smaller table they would meet a different fault.
    ASSERT_GE(header.blocksInUse, 5);
    GetParam().apply(bytes, header);
    tp::writeBytes(db, bytes);
    std::string whole;
    try {
        readAllRecords(db);
        FAIL() << "read without complaint";
    } catch (const ParadoxError& e) {
        whole = e.what();
        EXPECT_NE(whole.find(db.string()), std::string::npos) << whole;
        EXPECT_NE(whole.find(GetParam().message), std::string::npos) << whole;
    }
    // Moving through the records without asking for a field meets the same fault.
    try {
        auto reader = TableReader::open(db);
        while (reader->advance()) {
        }
        FAIL() << "advanced without complaint";
    } catch (const ParadoxError& e) {
        // The whole message must be equal, not just its key phrase. This holds for the
        // bad_time_value case too, so advance() has to reject a bad value in a field that nobody
        // asked for.
        EXPECT_EQ(std::string(e.what()), whole);
    }
}

// Byte position of block n, counted from 1. A block starts with three words: the next block, the
// previous block and the offset of its last record; the records follow at + 6.
std::size_t blockAt(const TableHeader& h, int n) { return std::size_t(h.blockOffset(n)); }

// Each case should break one rule and leave earlier checks satisfied. For chain_beyond_the_end the
// header's block counts are raised as well, so that the link passes as a block number and fails on
// the file's length. The 400 records have 0x90 as the low byte of their count, so adding 1 gives
// 401 and taking 5 gives 395 with no carry. A block's third word is (records - 1) * recordSize, so
// recordSize * blockCapacity() means one record too many.
INSTANTIATE_TEST_SUITE_P(
    Paradox, DamagedTables,
    ::testing::Values(
        Damage{"empty_file", [](auto& b, auto&) { b.clear(); }, "too short"},
        Damage{"header_only_half", [](auto& b, auto& h) { b.resize(std::size_t(h.headerSize) / 2); }, "longer than the file"},
        Damage{"cut_in_the_last_block", [](auto& b, auto& h) { b.resize(blockAt(h, h.lastBlock) + 6 + 10); }, "cut off by the end of the file"},
        Damage{"cut_before_the_last_block", [](auto& b, auto& h) { b.resize(blockAt(h, h.lastBlock)); }, "more than the file"},
        Damage{"chain_beyond_the_end", [](auto& b, auto& h) { putWord(b, 0x0C, h.blocksInFile + 5); putWord(b, 0x3A, h.blocksInFile + 5); putWord(b, blockAt(h, 2), h.blocksInFile + 3); }, "beyond the end of the file"},
        Damage{"chain_cycle", [](auto& b, auto& h) { putWord(b, blockAt(h, 4), 2); }, "cycle"},
        Damage{"chain_to_itself", [](auto& b, auto& h) { putWord(b, blockAt(h, 3), 3); }, "cycle"},
        Damage{"chain_past_the_file", [](auto& b, auto& h) { putWord(b, blockAt(h, 2), 4000); }, "leads to block 4000"},
        Damage{"chain_ends_early", [](auto& b, auto& h) { putWord(b, blockAt(h, 2), 0); }, "chain ends at block 2"},
        Damage{"wrong_predecessor", [](auto& b, auto& h) { putWord(b, blockAt(h, 3) + 2, 1); }, "predecessor"},
        Damage{"record_count_not_a_multiple", [](auto& b, auto& h) { putWord(b, blockAt(h, 2) + 4, h.recordSize + 1); }, "invalid record count"},
        Damage{"more_records_than_a_block_holds", [](auto& b, auto& h) { putWord(b, blockAt(h, 2) + 4, h.recordSize * h.blockCapacity()); }, "invalid record count"},
        Damage{"header_counts_one_more", [](auto& b, auto&) { b[6] += 1; }, "the header says"},
        Damage{"header_counts_fewer", [](auto& b, auto&) { b[6] -= 5; }, "more records than"},
        Damage{"more_blocks_than_the_file", [](auto& b, auto& h) { putWord(b, 0x0A, h.blocksInUse + 2); putWord(b, 0x0C, h.blocksInFile + 2); }, "more than the file"},
        Damage{"block_size_code", [](auto& b, auto&) { b[5] = 5; }, "block size code"},
        Damage{"record_size", [](auto& b, auto& h) { putWord(b, 0, h.recordSize - 1); }, "differs from the fields' total"},
        Damage{"unknown_field_type", [](auto& b, auto&) { b[0x78] = 0x07; }, "unknown type code"},
        Damage{"fixed_size_wrong", [](auto& b, auto&) { b[0x78 + 3] = 3; }, "its type needs"},
        Damage{"file_type", [](auto& b, auto&) { b[4] = 9; }, "file type"},
        Damage{"version", [](auto& b, auto&) { b[0x39] = 13; }, "version"},
        Damage{"field_names_unterminated", [](auto& b, auto& h) { std::fill(b.begin() + 0x78 + 6 * 12 + 4 + 261, b.begin() + h.headerSize, 'x'); }, "not terminated"},
        Damage{"bad_time_value", [](auto& b, auto& h) { const std::size_t at = blockAt(h, 1) + 6 + 24 + 2 + 4 + 8 + 8 + 4; b[at] = 0xFF; b[at + 1] = 0xFF; }, "not within one day"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader streams: records before a fault far down the chain arrive
// before the fault is met.
TEST(TableReader, StreamsRecordsBeforeReachingLaterBlocks)
{
    tp::ScratchDir dir;
    const auto db = dir / "stream.db";
    const auto rows = tp::everyTypeRows(2000);
    oracle::writeTable(db.string(), tp::everyTypeFields(), rows);
    auto bytes = tp::readBytes(db);
    const auto header = TableHeader::read(db);
    // Points the last block but one back by two. If the last is block 20, the chain runs 17, 18,
    // 19, 17 and never reaches 20, while the blocks before stay intact.
    putWord(bytes, std::size_t(header.blockOffset(header.lastBlock - 1)), header.lastBlock - 3);  // cycle near the end
    tp::writeBytes(db, bytes);

    auto reader = TableReader::open(db);
    Record r;
    // Thirty records from the start of 2000 must arrive unharmed; a reader that checked the whole
    // chain on opening would fail here or earlier.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(reader->next(r));
        EXPECT_TRUE(tp::sameValue(r[0], rows[std::size_t(i)][0]));
    }
    std::string first;
    try {
        while (reader->next(r)) {}
        FAIL() << "the cycle went unnoticed";
    } catch (const ParadoxError& e) {
        first = e.what();
        EXPECT_NE(first.find("cycle"), std::string::npos) << first;
    }
    // A failed table stays failed, with the same message, until rewound.
    try {
        reader->next(r);
        FAIL() << "read on after an error";
    } catch (const ParadoxError& e) {
        EXPECT_EQ(e.what(), first);
    }
    // Clears the stored failure and goes back to the first block. The file is still damaged, but
    // its first records can be read again.
    reader->rewind();
    ASSERT_TRUE(reader->next(r));
    EXPECT_TRUE(tp::sameValue(r[0], rows[0][0]));
}

TEST(TableReader, MissingBlobFileIsAnError)
{
    tp::ScratchDir dir;
    const auto db = tp::copyFixture("memo.db", dir.path());
    // Only the blob file goes; the table itself stays intact. The message must still name the .db,
    // the path the caller knows.
    std::filesystem::remove(dir / "memo.mb");
    try {
        readAllRecords(db);
        FAIL();
    } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find("blob file"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(db.string()), std::string::npos) << e.what();
    }
}

TEST(TableReader, BlobFileFoundWhateverTheCaseOfItsName)
{
    tp::ScratchDir dir;
    const auto db = tp::copyFixture("memo.db", dir.path());
    // The table keeps its lower-case name while the blob file's base name and suffix are both
    // upper case, so on a case-sensitive file system the exact spelling finds nothing.
    std::filesystem::rename(dir / "memo.mb", dir / "MEMO.MB");
    EXPECT_EQ(readAllRecords(db).size(), 2u);
}

TEST(TableReader, DamagedSmallBlobBlockFailsItsChecksum)
{
    tp::ScratchDir dir;
    const auto db = tp::copyFixture("memo.db", dir.path());
    auto mb = tp::readBytes(dir / "memo.mb");
    // Flips one bit at offset 0x1200, which is 512 bytes into the second 4 KB block. XOR changes
    // the byte whatever it held, and the file's length and structure stay as they were.
    mb[0x1000 + 0x200] ^= 0x01;
    tp::writeBytes(dir / "memo.mb", mb);
    try {
        readAllRecords(db);
        FAIL();
    } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find("checksum"), std::string::npos) << e.what();
    }
}

TEST(TableReader, BlobLengthDisagreeingWithTheBlobFileIsAnError)
{
    tp::ScratchDir dir;
    const auto db = tp::copyFixture("graphic.db", dir.path());
    auto bytes = tp::readBytes(db);
    // Taken from the intact file for the position of block 1. The patched byte belongs to the
    // length inside the descriptor, so the table then claims a length 16 bytes away from the one
    // in the blob file.
    const auto header = TableHeader::read(db);
    // First record: Id (4), then the 10-byte descriptor of a leader-less graphic.
    bytes[std::size_t(header.blockOffset(1)) + 6 + 4 + 4] ^= 0x10;
    tp::writeBytes(db, bytes);
    EXPECT_THROW(readAllRecords(db), ParadoxError);
}

// Access modes of this process's open descriptors of `file` (O_RDONLY = 0).
std::vector<int> accessModesOf(const std::filesystem::path& file)
{
    std::vector<int> modes;
    // The links under /proc/self/fd show resolved paths, so the file's own path has to be resolved
    // too before the two can be equal.
    const auto target = std::filesystem::canonical(file);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a descriptor that is closed during the listing gives an empty path
        // and is passed over instead of throwing.
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) != target)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        std::string key;
        std::string value;
        // The file consists of names and values in pairs. The flags value is octal, so 0100002
        // masked with O_ACCMODE gives 2, which is O_RDWR, and 0100000 gives 0.
        while (info >> key >> value)
            if (key == "flags:")
                modes.push_back(int(std::stoul(value, nullptr, 8) & O_ACCMODE));
    }
    return modes;
}

// A table the test system may have open is never opened for writing.
TEST(TableReader, OpensTableAndBlobFileReadOnly)
{
    tp::ScratchDir dir;
    const auto db = tp::copyFixture("memo.db", dir.path());
    // The reader has to stay alive up to the checks below, since its descriptors are what they
    // look for.
    auto reader = TableReader::open(db);
    Record r;
    ASSERT_TRUE(reader->next(r));  // the first memo lives in the .MB
    // Expects exactly one descriptor, and that one read-only. An empty list, meaning the file was
    // not open at all, would fail as well.
    EXPECT_EQ(accessModesOf(db), std::vector<int>{O_RDONLY});
    EXPECT_EQ(accessModesOf(dir / "memo.mb"), std::vector<int>{O_RDONLY});
}

TEST(TableReader, MissingFileIsAnError)
{
    tp::ScratchDir dir;
    EXPECT_THROW(TableReader::open(dir / "nothing.db"), ParadoxError);
    // A folder exists but is no table, and opening it must give the same kind of error as a
    // missing file.
    EXPECT_THROW(TableReader::open(dir.path()), ParadoxError);
}

}  // namespace
