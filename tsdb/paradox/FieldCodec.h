#pragma once

#include "tsdb/paradox/ParadoxTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvix::px {

// Bytes of one field <-> Value, and Alpha bytes <-> UTF-8 in a table's code
// page. Numbers are big-endian with the sign bit flipped so that a byte
// comparison follows numeric order; all-zero bytes are a blank (Null).
//
// Decoding throws ParadoxError for bytes no engine writes (a Logical of 0x42,
// a time past midnight); encoding throws for a value the field cannot hold
// (text too long or outside the code page, Short -32768, wrong kind). The
// messages name the value, not the file: callers add the file.
class FieldCodec {
public:
    // Single-byte code pages use a lookup table (from iconv, or built in for
    // HP Roman-8, codepages::kHpRoman8); others (932, 936, 949, 950) go through
    // iconv per string. Throws ParadoxError for a code page neither knows.
    explicit FieldCodec(int codePage);

    int codePage() const { return m_codePage; }

    // The size a field of `type` must have; 0 for the kinds sized per field.
    static int fixedSize(FieldType type);
    // Bytes the field takes in a record (BCD: 17, whatever its decimals).
    static int storageSize(const Field& field);
    static bool isBlob(FieldType type);
    // Whether `code` is a field type the format defines.
    static bool isKnownType(std::uint8_t code);

    // Whether a non-blob field's bytes decode as Null: an Alpha whose first
    // byte is NUL, any other field all zero.
    static bool storesNull(const Field& field, std::span<const std::uint8_t> bytes);
    // Decodes a non-blob field of storageSize(field) bytes.
    Value decode(const Field& field, std::span<const std::uint8_t> bytes) const;
    // Whether encode(decode(bytes)) gives exactly `bytes` again, for bytes
    // that decode: a table whose fields all do can be rewritten by copying
    // its records' bytes. False where encoding would fail or change them
    // (text past its NUL, a byte the code page reads as another's
    // character, an infinite number, BCD, a blank AutoInc, a blob) and for
    // text in a multi-byte code page, which is not checked byte by byte.
    bool writesBack(const Field& field, std::span<const std::uint8_t> bytes) const;
    // What writesBack() answers for a field, told once per field: for some
    // kinds the same for every value, so a caller checking many records
    // asks only about the others.
    enum class WriteBack { Always, Never, ByValue };
    WriteBack writeBackOf(const Field& field) const;
    // Encodes `value` into exactly storageSize(field) bytes. Blob fields
    // cannot be encoded here (their data lives in the .MB).
    void encode(const Field& field, const Value& value, std::span<std::uint8_t> out) const;

    // Code-page text. toUtf8 stops at the first NUL. fromUtf8 throws when a
    // character has no code in the code page or the UTF-8 is malformed.
    std::string toUtf8(std::span<const std::uint8_t> bytes) const;
    std::string fromUtf8(std::string_view utf8) const;

    // The primitives, exposed for index keys and tests. Blank = all zero.
    static std::int64_t decodeShort(const std::uint8_t* p);
    static std::int64_t decodeLong(const std::uint8_t* p);
    static double decodeDouble(const std::uint8_t* p);
    static void encodeShort(std::int16_t v, std::uint8_t* p);
    static void encodeLong(std::int32_t v, std::uint8_t* p);
    static void encodeDouble(double v, std::uint8_t* p);
    // BCD of 17 bytes: the decimals are in the first byte.
    static double decodeBcd(const std::uint8_t* p);
    static void encodeBcd(double v, int decimals, std::uint8_t* p);
    static bool isBlank(std::span<const std::uint8_t> bytes);

    // Built once per code page and shared: opening a table stays cheap.
    struct CodePageTables {
        std::string iconvName;
        bool singleByte = false;
        std::array<char32_t, 256> toUnicode{};
        std::unordered_map<char32_t, std::uint8_t> fromUnicode;
        // Single-byte code pages: the bytes whose character encodes as that byte again.
        std::array<bool, 256> roundTrips{};
    };

private:
    std::string iconvConvert(const char* from, const char* to, std::string_view in) const;

    int m_codePage = 0;
    std::shared_ptr<const CodePageTables> m_tables;
};

}  // namespace korvix::px
