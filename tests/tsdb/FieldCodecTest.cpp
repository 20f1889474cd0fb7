#include "ReaderTestTables.h"
#include "tsdb/paradox/CodePages.h"
#include "tsdb/paradox/FieldCodec.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvix::px;
namespace tp = korvix::test::paradox;

namespace {

std::vector<std::uint8_t> hexBytes(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') { ++i; continue; }
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

struct Encoding {
    const char* name;
    Field field;
    Value value;
    std::string hex;  // "..": zero fill to the field's size
};

std::string fillFor(const Encoding& e)
{
    std::string h = e.hex;
    const auto at = h.find("..");
    if (at == std::string::npos)
        return h;
    const std::size_t size = std::size_t(FieldCodec::storageSize(e.field));
    const std::string head = h.substr(0, at), tail = h.substr(at + 2);
    std::string mid;
    for (std::size_t i = hexBytes(head).size() + hexBytes(tail).size(); i < size; ++i)
        mid += "00";
    return head + mid + tail;
}

class KnownEncodings : public ::testing::TestWithParam<Encoding> {};

// Byte patterns the engine writes, from engine-made files.
TEST_P(KnownEncodings, DecodeAndEncodeMatchTheEngineBytes)
{
    const Encoding& e = GetParam();
    const FieldCodec codec(1252);
    const auto bytes = hexBytes(fillFor(e));
    ASSERT_EQ(bytes.size(), std::size_t(FieldCodec::storageSize(e.field)));
    const Value decoded = codec.decode(e.field, bytes);
    EXPECT_TRUE(tp::sameValue(decoded, e.value)) << tp::describe(decoded) << " vs " << tp::describe(e.value);
    std::vector<std::uint8_t> out(bytes.size());
    codec.encode(e.field, e.value, out);
    EXPECT_EQ(out, bytes);
}

const Field kShort{"S", FieldType::Short, 2};
const Field kLong{"L", FieldType::Long, 4};
const Field kNumber{"N", FieldType::Number, 8};
const Field kBcd2{"B", FieldType::Bcd, 2};
const Field kDate{"D", FieldType::Date, 4};
const Field kLogical{"L", FieldType::Logical, 1};
const Field kAlpha{"A", FieldType::Alpha, 6};

INSTANTIATE_TEST_SUITE_P(
    Paradox, KnownEncodings,
    ::testing::Values(
        Encoding{"short_one", kShort, Value::ofInteger(1), "8001"},
        Encoding{"short_zero", kShort, Value::ofInteger(0), "8000"},
        Encoding{"short_minus_one", kShort, Value::ofInteger(-1), "7FFF"},
        Encoding{"short_max", kShort, Value::ofInteger(32767), "FFFF"},
        Encoding{"short_lowest_storable", kShort, Value::ofInteger(-32767), "0001"},
        Encoding{"long_one", kLong, Value::ofInteger(1), "80000001"},
        Encoding{"long_minus_two", kLong, Value::ofInteger(-2), "7FFFFFFE"},
        Encoding{"number_one", kNumber, Value::ofReal(1.0), "BFF0000000000000"},
        Encoding{"number_minus_one", kNumber, Value::ofReal(-1.0), "400FFFFFFFFFFFFF"},
        Encoding{"number_zero_is_not_blank", kNumber, Value::ofReal(0.0), "8000000000000000"},
        Encoding{"bcd_1_23", kBcd2, Value::ofReal(1.23), "C2..0123"},
        Encoding{"bcd_minus_1_23", kBcd2, Value::ofReal(-1.23), "42FFFFFFFFFFFFFFFFFFFFFFFFFFFFFEDC"},
        Encoding{"bcd_zero", kBcd2, Value::ofReal(0.0), "C2.."},
        Encoding{"date_2018_01_01", kDate, tp::date(2018, 1, 1), "800B3DB7"},
        Encoding{"logical_true", kLogical, tp::logical(true), "81"},
        Encoding{"logical_false", kLogical, tp::logical(false), "80"},
        Encoding{"alpha_trailing_space_is_data", kAlpha, Value::ofText("ab "), "616220000000"},
        Encoding{"alpha_cp1252_euro", kAlpha, Value::ofText("€ä"), "80E400000000"},
        Encoding{"blank_short", kShort, Value::null(), "0000"},
        Encoding{"blank_number", kNumber, Value::null(), "0000000000000000"},
        Encoding{"blank_alpha", kAlpha, Value::null(), "000000000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldCodec, DateDayNumberMatchesTheFormat)
{
    EXPECT_EQ(tp::dayNumber(1, 1, 1), 1);
    EXPECT_EQ(tp::dayNumber(2018, 1, 1), 736695);
}

// Every type through encode -> decode, including extremes.
TEST(FieldCodec, EveryTypeRoundTrips)
{
    const FieldCodec codec(1252);
    const auto fields = tp::everyTypeFields();
    for (const auto& row : tp::everyTypeRows(200)) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::vector<std::uint8_t> bytes(std::size_t(FieldCodec::storageSize(fields[i])));
            codec.encode(fields[i], row[i], bytes);
            const Value back = codec.decode(fields[i], bytes);
            EXPECT_TRUE(tp::sameValue(back, row[i]))
                << fields[i].name << ": " << tp::describe(row[i]) << " came back as " << tp::describe(back);
        }
    }
}

TEST(FieldCodec, NumericByteOrderFollowsValueOrder)
{
    const std::vector<double> values{-1e300, -12345.5, -1.0, -1e-300, 0.0, 1e-300, 0.5, 1.0, 7.25, 1e300};
    std::vector<std::uint8_t> prev, cur(8);
    for (double v : values) {
        FieldCodec::encodeDouble(v, cur.data());
        if (!prev.empty()) {
            EXPECT_LT(prev, cur) << v;
        }
        prev = cur;
    }
    std::vector<std::uint8_t> a(4), b(4);
    for (std::int32_t v = -70000; v < 70000; v += 997) {
        FieldCodec::encodeLong(v, a.data());
        FieldCodec::encodeLong(v + 1, b.data());
        EXPECT_LT(a, b) << v;
    }
}

TEST(FieldCodec, BcdStopsAtTheFirstNonDecimalNibble)
{
    // 32 decimals: the engine leaves garbage nibbles past about 18 digits.
    const auto bytes = hexBytes("E0 1230 0000 0000 0000 0F AB C1 23 45 67 89 00");
    ASSERT_EQ(bytes.size(), 17u);
    EXPECT_DOUBLE_EQ(FieldCodec::decodeBcd(bytes.data()), 0.123);
    const auto negative = hexBytes("60 EDCF FFFF FFFF FFFF F0 54 3E DC BA 98 76 FF");
    ASSERT_EQ(negative.size(), 17u);
    EXPECT_DOUBLE_EQ(FieldCodec::decodeBcd(negative.data()), -0.123);
}

struct Refusal {
    const char* name;
    Field field;
    Value value;
    const char* message;
};

class EncodeRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(EncodeRefusals, ValueTheFieldCannotHoldIsRefused)
{
    const Refusal& r = GetParam();
    const FieldCodec codec(1252);
    std::vector<std::uint8_t> out(std::size_t(FieldCodec::storageSize(r.field)));
    try {
        codec.encode(r.field, r.value, out);
        FAIL() << "accepted";
    } catch (const ParadoxError& e) {
        EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(r.field.name), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paradox, EncodeRefusals,
    ::testing::Values(
        Refusal{"short_lowest_would_be_blank", {"Volts", FieldType::Short, 2}, Value::ofInteger(-32768), "outside"},
        Refusal{"short_too_big", {"Volts", FieldType::Short, 2}, Value::ofInteger(40000), "outside"},
        Refusal{"long_lowest_would_be_blank", {"Count", FieldType::Long, 4}, Value::ofInteger(-2147483648LL), "outside"},
        Refusal{"fraction_into_long", {"Count", FieldType::Long, 4}, Value::ofReal(1.5), "whole number"},
        Refusal{"text_into_number", {"Amps", FieldType::Number, 8}, Value::ofText("1"), "needs a number"},
        Refusal{"nan", {"Amps", FieldType::Number, 8}, Value::ofReal(std::nan("")), "infinite or undefined"},
        Refusal{"too_long", {"Label", FieldType::Alpha, 3}, Value::ofText("abcd"), "needs 4 bytes"},
        Refusal{"two_euros_in_one_byte", {"Label", FieldType::Alpha, 1}, Value::ofText("€€"), "needs 2 bytes"},
        Refusal{"not_in_code_page", {"Label", FieldType::Alpha, 10}, Value::ofText("Жук"), "no code in code page 1252"},
        Refusal{"bad_utf8", {"Label", FieldType::Alpha, 10}, Value::ofText("a\xC3"), "not valid UTF-8"},
        Refusal{"nul_in_text", {"Label", FieldType::Alpha, 10}, Value::ofText(std::string("a\0b", 3)), "NUL"},
        Refusal{"time_past_midnight", {"At", FieldType::Time, 4}, Value::ofInteger(86400000), "outside"},
        Refusal{"bcd_too_many_digits", {"Exact", FieldType::Bcd, 20}, Value::ofReal(1e15), "more than 32 digits"},
        Refusal{"bytes_too_long", {"Raw", FieldType::Bytes, 2}, tp::bytes("abc"), "do not fit"},
        Refusal{"blob", {"Notes", FieldType::Memo, 20}, Value::ofText("x"), "blob"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadBytes {
    const char* name;
    Field field;
    std::string hex;
};

class DecodeRefusals : public ::testing::TestWithParam<BadBytes> {};

TEST_P(DecodeRefusals, BytesNoEngineWritesAreAnError)
{
    const FieldCodec codec(1252);
    EXPECT_THROW(codec.decode(GetParam().field, hexBytes(GetParam().hex)), ParadoxError);
}

INSTANTIATE_TEST_SUITE_P(
    Paradox, DecodeRefusals,
    ::testing::Values(BadBytes{"logical_42", kLogical, "42"},
                      BadBytes{"time_past_midnight", {"T", FieldType::Time, 4}, "85265C00"},
                      BadBytes{"date_before_year_1", kDate, "7FFFFFFF"},
                      BadBytes{"bcd_without_bit_6", kBcd2, "8200000000000000000000000000000123"},
                      BadBytes{"wrong_length", kLong, "800000"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CodePageCase {
    int codePage;
    const char* text;  // UTF-8, representable in the code page
    const char* foreign;  // UTF-8, not representable
};

class CodePages : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePages, TextRoundTripsAndForeignCharactersAreReported)
{
    const auto& c = GetParam();
    const FieldCodec codec(c.codePage);
    const std::string stored = codec.fromUtf8(c.text);
    EXPECT_EQ(codec.toUtf8({reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()}), c.text);
    EXPECT_THROW(codec.fromUtf8(c.foreign), ParadoxError);
}

INSTANTIATE_TEST_SUITE_P(Paradox, CodePages,
                         ::testing::Values(CodePageCase{437, "Prüfspannung ±5% Ω", "€"},
                                           CodePageCase{850, "Ausgang Ø ÿ", "Ω"},
                                           CodePageCase{852, "Napięcie łódź", "ß€"},
                                           CodePageCase{1250, "Proud Č ř €", "Ж"},
                                           CodePageCase{1251, "Напряжение €", "ä"},
                                           CodePageCase{1252, "Spannung ä € „x“", "Ł"},
                                           CodePageCase{936, "电压 test", "\xE0\xB8\x81"},
                                           CodePageCase{codepages::kHpRoman8, "Größe Š½ƒ¶ ±—", "€"}),
                         [](const auto& info) { return "cp" + std::to_string(info.param.codePage); });

TEST(FieldCodec, KnownBytesOfCodePages)
{
    EXPECT_EQ(FieldCodec(437).fromUtf8("ü"), "\x81");
    EXPECT_EQ(FieldCodec(850).fromUtf8("Ø"), "\x9D");
    EXPECT_EQ(FieldCodec(1251).fromUtf8("Ж"), "\xC6");
    EXPECT_EQ(FieldCodec(1252).fromUtf8("€"), "\x80");
    EXPECT_EQ(FieldCodec(codepages::kHpRoman8).fromUtf8("Š½ƒ¶"), "\xEB\xF8\xBE\xF4");
}

// Our HP Roman-8 table is our own; iconv's is an independent one.
TEST(FieldCodec, HpRoman8AgreesWithIconvOnEveryByte)
{
    const FieldCodec codec(codepages::kHpRoman8);
    int defined = 0;
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, char(b));
        const std::uint8_t raw[] = {std::uint8_t(b)};
        std::string theirs;
        try {
            theirs = tp::iconvToUtf8(byte, "HP-ROMAN8");
        } catch (const std::runtime_error&) {
            // Undefined in Roman-8 (0xFF): readable, but as no character of its own.
            EXPECT_EQ(codec.toUtf8(raw), "\xEF\xBF\xBD") << "byte " << b;
            EXPECT_THROW(codec.fromUtf8(codec.toUtf8(raw)), ParadoxError) << "byte " << b;
            continue;
        }
        ++defined;
        EXPECT_EQ(codec.toUtf8(raw), theirs) << "byte " << b;
        EXPECT_EQ(codec.fromUtf8(theirs), byte) << "byte " << b;
    }
    EXPECT_EQ(defined, 254);
}

TEST(FieldCodec, BytesTheCodePageLeavesUndefinedSurviveARoundTrip)
{
    const FieldCodec codec(1252);
    const std::uint8_t raw[] = {0x81, 0x8D, 0x41};
    const std::string text = codec.toUtf8(raw);
    EXPECT_EQ(codec.fromUtf8(text), std::string("\x81\x8D\x41"));
}

TEST(FieldCodec, UnknownCodePageIsAnError)
{
    EXPECT_THROW(FieldCodec(12345), ParadoxError);
    EXPECT_THROW(FieldCodec(0), ParadoxError);
}

}  // namespace
