#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvix::px {

// Any problem with a Paradox file: the description names the file and what is
// wrong. Refusals to write are ParadoxError too.
class ParadoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FieldType : std::uint8_t {
    Alpha = 0x01, Date = 0x02, Short = 0x03, Long = 0x04, Currency = 0x05, Number = 0x06,
    Logical = 0x09, Memo = 0x0C, Blob = 0x0D, FormattedMemo = 0x0E, Ole = 0x0F, Graphic = 0x10,
    Time = 0x14, Timestamp = 0x15, AutoInc = 0x16, Bcd = 0x17, Bytes = 0x18,
};

struct Field {
    std::string name;  // UTF-8
    FieldType type = FieldType::Alpha;
    int size = 0;      // descriptor size in bytes (BCD: the number of decimals)
};

// One decoded field value. Blank fields are Null.
//   Integer:   Short, Long, AutoInc
//   Real:      Number, Currency, BCD
//   Logical:   integer 0 / 1
//   Date:      integer = day number, 0001-01-01 = 1
//   Time:      integer = milliseconds after midnight
//   Timestamp: real = day number * 86400000 + milliseconds
//   Text:      Alpha and Memo, UTF-8 in `text`
//   Bytes:     Bytes and the other blob kinds (formatted memo is binary rich
//              text), raw in `text`; Graphic and OLE without the blob file's
//              8-byte type/length prefix
struct Value {
    enum class Kind : std::uint8_t { Null, Integer, Real, Logical, Date, Time, Timestamp, Text, Bytes };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;

    bool isNull() const { return kind == Kind::Null; }
    static Value null() { return {}; }
    static Value ofInteger(std::int64_t v) { Value x; x.kind = Kind::Integer; x.integer = v; return x; }
    static Value ofReal(double v) { Value x; x.kind = Kind::Real; x.real = v; return x; }
    static Value ofText(std::string v) { Value x; x.kind = Kind::Text; x.text = std::move(v); return x; }
    bool operator==(const Value&) const = default;
};

using Record = std::vector<Value>;

struct TableInfo {
    std::filesystem::path file;
    int fileVersion = 0;      // header byte 0x39
    bool keyed = false;
    int keyFieldCount = 0;    // leading key fields
    int recordSize = 0;
    int blockSize = 0;        // bytes
    std::uint32_t recordCount = 0;
    int codePage = 0;
    int sortOrder = 0;
    std::string sortOrderId;  // language-driver string; "" before 4.x
    bool encrypted = false;
    std::vector<Field> fields;
};

}  // namespace korvix::px
