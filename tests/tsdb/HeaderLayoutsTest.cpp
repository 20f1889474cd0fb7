// Layouts kept by their header bytes: tables of one layout share one parse,
// and a header that differs in anything its layout is read from, or that is
// damaged, is parsed (and refused) as if nothing had been kept.
#include "PxlibOracle.h"
#include "ReaderTestTables.h"
#include "tsdb/paradox/HeaderLayouts.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace korvix::px;
namespace tp = korvix::test::paradox;
namespace oracle = korvix::test::pxlib;

namespace {

Field field(const std::string& name, FieldType type, int size)
{
    return {name, type, size};
}

std::vector<Field> numberFields(const std::vector<std::string>& names)
{
    std::vector<Field> fields;
    for (const auto& n : names)
        fields.push_back(field(n, FieldType::Number, 8));
    return fields;
}

std::vector<Record> numberRows(std::size_t columns, int rows, double start)
{
    std::vector<Record> out;
    for (int r = 0; r < rows; ++r) {
        Record record;
        for (std::size_t c = 0; c < columns; ++c)
            record.push_back(Value::ofReal(start + r * 10 + double(c)));
        out.push_back(record);
    }
    return out;
}

void create(const std::filesystem::path& db, const std::vector<Field>& fields, const std::vector<Record>& rows)
{
    TableDefinition d;
    d.fields = fields;
    d.tableName = db.filename().string();
    createTable(d, rows, {db, {}});
}

std::vector<std::string> namesOf(const TableInfo& info)
{
    std::vector<std::string> names;
    for (const Field& f : info.fields)
        names.push_back(f.name);
    return names;
}

// Every record as pxlib reads it against the same records read through
// `layouts`: a layout taken from the wrong table shows in either.
void expectReadsAsPxlib(const std::filesystem::path& db, HeaderLayouts& layouts, std::uint64_t recordsWanted = 0)
{
    const auto expected = oracle::readAll(db.string());
    auto reader = TableReader::open(db, &layouts, recordsWanted);
    std::vector<std::vector<std::string>> got;
    Record r;
    while (reader->next(r)) {
        std::vector<std::string> row;
        for (const Value& v : r)
            row.push_back(oracle::format(v));
        got.push_back(row);
    }
    EXPECT_EQ(got, expected) << db;
}

class HeaderLayoutsTest : public ::testing::Test {
protected:
    tp::ScratchDir dir;
    HeaderLayouts layouts;
};

TEST_F(HeaderLayoutsTest, TablesOfTwoLayoutsInOneRunEachKeepTheirOwn)
{
    // Day tables of part 1 and part 2 in turn, as a run reads them; part 2
    // has other names, types and record size; "C" has part 1's layout
    // under another table name and other rows.
    const auto a = dir / "P_20100105_1.DB";
    const auto b = dir / "P_20100105_2.DB";
    const auto c = dir / "P_20100106_1.DB";
    create(a, numberFields({"Vo_1_1_1", "Vo_1_1_2", "Vo_1_1_3"}), numberRows(3, 5, 1.0));
    create(b, {field("Serial", FieldType::Alpha, 12), field("Io_1_2_1", FieldType::Long, 4)},
           {{Value::ofText("S1"), Value::ofInteger(7)}, {Value::ofText("S2"), Value::null()}});
    create(c, numberFields({"Vo_1_1_1", "Vo_1_1_2", "Vo_1_1_3"}), numberRows(3, 9, 100.0));

    for (const auto& db : {a, b, c, a, b}) {
        auto reader = TableReader::open(db, &layouts);
        EXPECT_EQ(namesOf(reader->info()), namesOf(TableReader::open(db)->info())) << db;
        EXPECT_EQ(reader->info().recordSize, TableReader::open(db)->info().recordSize) << db;
        expectReadsAsPxlib(db, layouts);
    }
    EXPECT_EQ(TableHeader::parse(tp::readBytes(c), std::filesystem::file_size(c), c).tableName,
              layouts.parse(tp::readBytes(c), std::filesystem::file_size(c), c).tableName);
    EXPECT_EQ(layouts.layoutsParsed(), 2u);  // a and c share one
}

// The blocks read in the header's read, sized from the table read before
// (of this layout or another, longer or shorter than the table), hold the
// same records as the blocks read one by one, and those past them are read
// as ever.
TEST_F(HeaderLayoutsTest, BlocksReadWithTheHeaderHoldTheTablesOwnRecords)
{
    const auto many = dir / "P_20100105_1.DB";
    const auto other = dir / "P_20100105_2.DB";
    const auto few = dir / "P_20100106_1.DB";
    const auto next = dir / "P_20100107_1.DB";
    create(many, numberFields({"Vo_1_1_1", "Vo_1_1_2", "Vo_1_1_3"}), numberRows(3, 2000, 1.0));
    create(other, {field("Serial", FieldType::Alpha, 40), field("Io_1_2_1", FieldType::Long, 4)},
           {{Value::ofText("S1"), Value::ofInteger(7)}});
    create(few, numberFields({"Vo_1_1_1", "Vo_1_1_2", "Vo_1_1_3"}), numberRows(3, 3, 500.0));
    create(next, numberFields({"Vo_1_1_1", "Vo_1_1_2", "Vo_1_1_3"}), numberRows(3, 1500, 9000.0));
    for (const std::uint64_t wanted : {1u, 30u, 200u, 1000u, 100000u}) {
        SCOPED_TRACE(wanted);
        for (const auto& db : {many, other, few, next, next})
            expectReadsAsPxlib(db, layouts, wanted);
    }
}

// A table rewritten with other columns under the same file name, between
// two runs of one connection: the second read sees the new header. The
// cases differ from the first layout in the least a layout can differ by.
struct Change {
    const char* name;
    std::vector<Field> fields;
};

void PrintTo(const Change& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderChangedBetweenReads : public HeaderLayoutsTest, public ::testing::WithParamInterface<Change> {};

TEST_P(HeaderChangedBetweenReads, IsReadWithItsNewLayout)
{
    const auto db = dir / "P_20100105_1.DB";
    const auto before = numberFields({"Vo_1_1_1", "Vo_1_1_2"});
    create(db, before, numberRows(2, 4, 1.0));
    EXPECT_EQ(namesOf(TableReader::open(db, &layouts)->info()), (std::vector<std::string>{"Vo_1_1_1", "Vo_1_1_2"}));

    std::filesystem::remove(db);
    const auto& after = GetParam().fields;
    std::vector<Record> rows;
    for (int r = 0; r < 3; ++r) {
        Record record;
        for (const Field& f : after)
            record.push_back(f.type == FieldType::Long ? Value::ofInteger(r) : Value::ofReal(r + 0.5));
        rows.push_back(record);
    }
    create(db, after, rows);
    auto reader = TableReader::open(db, &layouts);
    std::vector<std::string> expectedNames;
    for (const Field& f : after)
        expectedNames.push_back(f.name);
    EXPECT_EQ(namesOf(reader->info()), expectedNames);
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(reader->info().fields[i].type, after[i].type) << i;
    expectReadsAsPxlib(db, layouts);
    EXPECT_EQ(layouts.layoutsParsed(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HeaderChangedBetweenReads,
    ::testing::Values(Change{"OneLetterOfAName", numberFields({"Vo_1_1_1", "Vo_1_1_3"})},
                      Change{"TheNamesSwapped", numberFields({"Vo_1_1_2", "Vo_1_1_1"})},
                      Change{"OneFieldMore", numberFields({"Vo_1_1_1", "Vo_1_1_2", "Vo_1_1_3"})},
                      Change{"ATypeOfTheSameSize",
                             {field("Vo_1_1_1", FieldType::Number, 8), field("Vo_1_1_2", FieldType::Timestamp, 8)}},
                      Change{"ATypeOfAnotherSize",
                             {field("Vo_1_1_1", FieldType::Number, 8), field("Vo_1_1_2", FieldType::Long, 4)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A good table read first, then damaged copies of it: each is refused with
// the one-line message the header parser gives without any layout kept.
struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

class DamagedAfterAGoodOne : public HeaderLayoutsTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedAfterAGoodOne, IsRefusedInOneLine)
{
    const auto good = dir / "P_20100105_1.DB";
    create(good, numberFields({"Vo_1_1_1", "Vo_1_1_2", "Vo_1_1_3"}), numberRows(3, 5, 1.0));
    ASSERT_NO_THROW(TableReader::open(good, &layouts));

    std::vector<std::uint8_t> bytes = tp::readBytes(good);
    GetParam().apply(bytes);
    const auto damaged = dir / "P_20100106_1.DB";
    tp::writeBytes(damaged, bytes);

    std::string plain;
    try {
        TableHeader::parse(bytes, bytes.size(), damaged);
        FAIL() << "the damage went unnoticed without a kept layout";
    } catch (const ParadoxError& e) {
        plain = e.what();
    }
    try {
        TableReader::open(damaged, &layouts);
        FAIL() << "a kept layout let the damaged header through";
    } catch (const ParadoxError& e) {
        EXPECT_EQ(std::string(e.what()), plain);
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
    // The good table still reads as before.
    expectReadsAsPxlib(good, layouts);
}

// Offsets of a 7.x header of three fields: descriptors at 0x78, names after
// the 261-byte table name.
constexpr std::size_t kDescriptors = 0x78;
constexpr std::size_t kNames = 0x78 + 3 * 2 + 4 + 3 * 4 + 261;

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedAfterAGoodOne,
    ::testing::Values(
        Damage{"ARecordCountBeyondItsBlocks", [](auto& b) { b[0x06] = 0xFF; b[0x07] = 0xFF; }},
        Damage{"AnUnknownTypeCode", [](auto& b) { b[kDescriptors + 2] = 0x30; }},
        Damage{"ATypeOfAnotherSize", [](auto& b) { b[kDescriptors + 2] = std::uint8_t(FieldType::Long); }},
        Damage{"TwoFieldsOfOneName", [](auto& b) { b[kNames + 9 + 7] = '1'; }},
        Damage{"ANameWithoutItsEnd",
               [](auto& b) {
                   const std::size_t headerSize = std::size_t(b[2] | b[3] << 8);
                   for (std::size_t i = kNames; i < headerSize; ++i)
                       b[i] = 'x';
               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
