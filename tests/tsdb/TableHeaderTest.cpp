/*
 * Checks how a table's header is read: its layout, its encryption and the code page of its text.
 * Files from the fixtures are read as they are and compared with known values. For states the
 * fixtures do not have, a test loads a file's bytes, changes a few of them in memory and hands
 * them to TableHeader::parse(), so the fixtures themselves stay unchanged. A code page comes from
 * the header if one is stored there, else from the language driver; where neither settles it,
 * parse() must throw rather than guess.
 */
#include "ReaderTestTables.h"
#include "tsdb/paradox/CodePages.h"
#include "tsdb/paradox/TableHeader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace korvix::px;
namespace tp = korvix::test::paradox;

namespace {

// The values expected from one fixture. `tableName` is the name stored inside the header, which
// can differ from the file's own: STORE.DB holds RESTTEMP.DB.
struct HeaderCase {
    const char* file;
    int fileType;
    int headerSize;
    int blockSize;
    int codePage;
    const char* tableName;
    const char* sortOrderId;
    bool extended;
};

class EngineHeaders : public ::testing::TestWithParam<HeaderCase> {};

// What a rewrite copies must be what the engine wrote.
TEST_P(EngineHeaders, ParseTheLayoutOfEachVersion)
{
    const auto& c = GetParam();
    const auto file = tp::fixture(c.file);
    const TableHeader h = TableHeader::read(file);
    EXPECT_EQ(h.fileType, c.fileType);
    EXPECT_EQ(h.headerSize, c.headerSize);
    EXPECT_EQ(h.blockSize, c.blockSize);
    EXPECT_EQ(h.codePage, c.codePage);
    EXPECT_EQ(h.tableName, c.tableName);
    EXPECT_EQ(h.sortOrderId, c.sortOrderId);
    EXPECT_EQ(h.extended, c.extended);
    EXPECT_FALSE(h.encrypted());
    // The message is built only when the check fails, that is, when there is a first warning to
    // show.
    EXPECT_TRUE(h.warnings.empty()) << h.warnings.front();
    const auto bytes = tp::readBytes(file);
    // Fatal, because the comparison below reads as many bytes from the file as `raw` holds.
    ASSERT_EQ(h.raw.size(), std::size_t(c.headerSize));
    EXPECT_TRUE(std::equal(h.raw.begin(), h.raw.end(), bytes.begin()));
}

// The header size is not tied to the block size: STORE.DB has 237 and 1024, memo.px 2048 and 4096.
// In these cases a header that is not extended has no sort order name. File names contain dots,
// which gtest does not accept in test names, hence caseName().
INSTANTIATE_TEST_SUITE_P(
    Paradox, EngineHeaders,
    ::testing::Values(HeaderCase{"STORE.DB", TableHeader::KeyedDb, 237, 1024, 437, "RESTTEMP.DB", "", false},
                      HeaderCase{"STORE.PX", TableHeader::PrimaryIndex, 173, 1024, 437, "RESTTEMP.PX", "", false},
                      HeaderCase{"date35.db", TableHeader::UnkeyedDb, 2048, 2048, 437, "DATE35.db", "", false},
                      HeaderCase{"AREACODE.DB", TableHeader::KeyedDb, 2048, 2048, 437, "RESTTEMP.DB", "ascii", true},
                      HeaderCase{"GENERAL.DB", TableHeader::KeyedDb, 2048, 2048, 936, "general.db", "china", true},
                      HeaderCase{"SERVER.DB", TableHeader::KeyedDb, 2048, 2048, 1252, "resttemp.DB", "ANSII850", true},
                      HeaderCase{"SERVER.PX", TableHeader::PrimaryIndex, 2048, 2048, 437, "resttemp.PX", "", false},
                      HeaderCase{"time.db", TableHeader::UnkeyedDb, 2048, 2048, 1252, "time.db", "DBWINWE0", true},
                      HeaderCase{"C.X02", TableHeader::SecondaryMaintained, 2048, 2048, 1252, "resttemp.X02", "ANSII850", true},
                      HeaderCase{"memo.px", TableHeader::PrimaryIndex, 2048, 4096, 437, "memo.PX", "", false}),
    [](const auto& info) { return tp::caseName(info.param.file); });

TEST(TableHeader, IndexFilesDescribeTheirKeyFields)
{
    const TableHeader px = TableHeader::read(tp::fixture("SERVER.PX"));
    ASSERT_EQ(px.fields.size(), 2u);
    EXPECT_EQ(px.fields[0].type, FieldType::Alpha);
    EXPECT_EQ(px.fields[1].size, 80);
    // The two key fields take 1 + 80 = 81 bytes; 6 more follow in each index record that `fields`
    // does not list, 87 in all.
    EXPECT_EQ(px.recordSize, 1 + 80 + 6);
    EXPECT_TRUE(px.isIndexFile());
}

TEST(TableHeader, EncryptionIsDetectedInBothLayouts)
{
    EXPECT_TRUE(TableHeader::read(tp::fixture("encrypted.db")).encrypted());
    // A 3.x table keeps its key at 25.
    auto bytes = tp::readBytes(tp::fixture("STORE.DB"));
    // STORE.DB reads as not encrypted in the cases above, so this one byte alone turns the answer.
    bytes[0x25] = 0x12;
    EXPECT_TRUE(TableHeader::parse(bytes, bytes.size(), "STORE.DB").encrypted());
}

TEST(TableHeader, MissingCodePageFallsBackByLanguageDriver)
{
    auto bytes = tp::readBytes(tp::fixture("time.db"));  // DBWINWE0
    // Both bytes must go: 1252 is stored as E4 04, and clearing one would leave another number
    // instead of a missing code page.
    bytes[0x6A] = bytes[0x6B] = 0;
    EXPECT_EQ(TableHeader::parse(bytes, bytes.size(), "time.db").codePage, 1252);
    auto china = tp::readBytes(tp::fixture("GENERAL.DB"));
    china[0x6A] = china[0x6B] = 0;
    EXPECT_EQ(TableHeader::parse(china, china.size(), "GENERAL.DB").codePage, 936);
    // The engine stores code page 0 with "SQL Link ROMAN8".
    auto roman8 = tp::readBytes(tp::fixture("SERVER.DB"));  // ANSII850
    // Sets the driver's name, its sort order and the code page. The file came with 1252, so
    // Roman-8 can only be the new driver's answer.
    tp::setLanguageDriver(roman8, "BLROM800", 20, 0);
    EXPECT_EQ(TableHeader::parse(roman8, roman8.size(), "SERVER.DB").codePage, codepages::kHpRoman8);
}

TEST(TableHeader, StoredCodePageWinsOverTheDriver)
{
    auto bytes = tp::readBytes(tp::fixture("SERVER.DB"));
    // The same driver and sort order that gave Roman-8 above with code page 0; now the stored 850
    // must win.
    tp::setLanguageDriver(bytes, "BLROM800", 20, 850);
    EXPECT_EQ(TableHeader::parse(bytes, bytes.size(), "SERVER.DB").codePage, 850);
}

struct UndeterminedCase {
    const char* name;
    const char* file;
    // Changes the fixture's bytes into a header whose encoding cannot be told.
    std::function<void(std::vector<std::uint8_t>&)> patch;
    std::vector<std::string> message;  // parts the refusal must name
};

class UndeterminedEncodings : public ::testing::TestWithParam<UndeterminedCase> {};

TEST_P(UndeterminedEncodings, AreRefusedNamingWhatTheHeaderHolds)
{
    const auto& c = GetParam();
    auto bytes = tp::readBytes(tp::fixture(c.file));
    c.patch(bytes);
    try {
        TableHeader::parse(bytes, bytes.size(), c.file);
        // Reached only when parse() returned; any exception but ParadoxError fails the test as
        // well.
        FAIL() << "the table was accepted";
    } catch (const ParadoxError& e) {
        const std::string what = e.what();
        // parse() gets the bytes without a path, so the file name in the message comes from its
        // third argument.
        EXPECT_NE(what.find(c.file), std::string::npos) << what;
        EXPECT_NE(what.find("encoding of the text cannot be determined"), std::string::npos) << what;
        for (const std::string& part : c.message)
            EXPECT_NE(what.find(part), std::string::npos) << what;
    }
}

// Four ways to fail: a known driver shared by several code pages, a driver name not in the list, a
// known name with sort order 17 where it belongs to 20, and a header without a driver whose DOS
// sort order is unknown. The message must quote what was found, numbers in decimal and hex, such
// as 66 (0x42).
INSTANTIATE_TEST_SUITE_P(
    Paradox, UndeterminedEncodings,
    ::testing::Values(
        // "ascii" comes with 437 and with 850.
        UndeterminedCase{"ascii_without_code_page", "AREACODE.DB",
                         [](auto& b) { b[0x6A] = b[0x6B] = 0; },
                         {"code page is 0", "\"ascii\"", "sort order 0 (0x00)", "more than one code page"}},
        UndeterminedCase{"unknown_driver", "SERVER.DB",
                         [](auto& b) { tp::setLanguageDriver(b, "XXROM800", 17, 0); },
                         {"\"XXROM800\"", "sort order 17 (0x11)", "not known"}},
        UndeterminedCase{"driver_with_another_sort_order", "SERVER.DB",
                         [](auto& b) { tp::setLanguageDriver(b, "BLROM800", 17, 0); },
                         {"\"BLROM800\"", "sort order 17 (0x11)", "sort order 20 (0x14)"}},
        UndeterminedCase{"unknown_dos_sort_order", "STORE.DB",
                         [](auto& b) { b[0x29] = 0x42; },
                         {"sort order 66 (0x42)", "DOS sort order"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableHeader, DuplicateFieldNamesAreRefused)
{
    auto bytes = tp::readBytes(tp::fixture("C.DB"));  // fields C, A, B
    const auto h = TableHeader::read(tp::fixture("C.DB"));
    // Cut at the header's end, so the search cannot hit the same bytes among the records.
    const std::string names(bytes.begin(), bytes.begin() + h.headerSize);
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first "C".
    const auto at = names.find(std::string("C\0A\0B\0", 6));
    ASSERT_NE(at, std::string::npos);
    // Two bytes on from the "C" stands the "A", so the names become C, C, B.
    bytes[at + 2] = 'C';
    EXPECT_THROW(TableHeader::parse(bytes, bytes.size(), "C.DB"), ParadoxError);
}

}  // namespace
