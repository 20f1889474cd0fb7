/*
 * Supplies the Paradox tests with input and with checks on the output: it finds and copies fixture
 * tables, patches the language driver in raw header bytes, converts text through iconv, and makes
 * and compares generated rows. The small value makers set a kind and the member that sameValue()
 * and describe() read for that kind, so these must change together. everyTypeRows() fills its
 * records in the field order of everyTypeFields(). Rows depend on their index alone, so a failing
 * row can be made again from its number.
 */
#include "ReaderTestTables.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace korvix::test::paradox {

using px::Value;

std::filesystem::path fixture(const std::string& name)
{
    return std::filesystem::path(KORVIX_FIXTURES_DIR) / "paradox" / name;
}

std::string caseName(std::string fileName)
{
    // The unsigned char cast matters for non-ASCII names: isalnum() is undefined for the negative
    // values a plain char can hold.
    for (char& c : fileName)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return fileName;
}

std::vector<std::filesystem::path> fixtureTables()
{
    std::vector<std::filesystem::path> out;
    // Joining an empty name leaves a trailing separator, and parent_path() takes just that off,
    // which gives the fixture folder itself.
    for (const auto& entry : std::filesystem::directory_iterator(fixture("").parent_path())) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".db")
            out.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting keeps the list the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

ScratchDir::ScratchDir()
{
    // mkdtemp() overwrites the six X characters inside this string, so the folder's real name is
    // in `pattern` only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvix-px-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch folder");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor; the
    // error is ignored.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void setLanguageDriver(std::vector<std::uint8_t>& table, const std::string& id, int sortOrder, int codePageWord)
{
    if (table.size() < 0x78 || table[0x39] < 5)
        throw std::runtime_error("setLanguageDriver: not a 4.x+ header");
    // The word at 6E is stored low byte first: bytes 20 01 give 0x120, and adding 0x58 puts the ID
    // at 0x178.
    const std::size_t at = std::size_t(table[0x6E] | table[0x6F] << 8) + 0x58;
    const auto end = std::find(table.begin() + std::ptrdiff_t(at), table.end(), std::uint8_t(0));
    // The stored ID runs up to its zero byte. A different length would move that terminator or
    // overwrite what follows, so it is refused before any byte changes.
    if (std::size_t(end - table.begin()) - at != id.size())
        throw std::runtime_error("setLanguageDriver: \"" + id + "\" is not as long as the stored driver");
    std::copy(id.begin(), id.end(), table.begin() + std::ptrdiff_t(at));
    table[0x29] = std::uint8_t(sortOrder);
    table[0x6A] = std::uint8_t(codePageWord);
    table[0x6B] = std::uint8_t(codePageWord >> 8);
}

std::string iconvToUtf8(const std::string& bytes, const char* from)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv does not know ") + from);
    // Four output bytes for each input byte leave room for the longest UTF-8 sequence. A single
    // 1252 byte for é gets 8 bytes, uses 2, and the resize below trims the other 6.
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    // Closed before the result is checked, so the exception below does not leak the descriptor.
    iconv_close(cd);
    if (r == std::size_t(-1))
        throw std::runtime_error(std::string("iconv cannot convert the bytes from ") + from);
    out.resize(out.size() - outLeft);
    return out;
}

std::filesystem::path copyFixture(const std::string& name, const std::filesystem::path& dir)
{
    const auto source = fixture(name);
    for (const auto& entry : std::filesystem::directory_iterator(source.parent_path())) {
        // Companions are found by equal stem, with case significant, whatever their extension.
        if (entry.path().stem() == source.stem()) {
            const auto target = dir / entry.path().filename();
            writeBytes(target, readBytes(entry.path()));
        }
    }
    return dir / source.filename();
}

std::int64_t dayNumber(int year, int month, int day)
{
    // Days from civil, shifted so that 0001-01-01 is day 1.
    const int y = month <= 2 ? year - 1 : year;
    // Integer division rounds toward zero, so negative years are shifted by 399 to land in the
    // 400-year era below.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Years are counted from March, which puts the leap day last. For 0001-01-01, y is 0 and doy
    // is (153 * 10 + 2) / 5 = 306; 306 - 719468 + 719163 gives day 1.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t sinceEpoch = std::int64_t(era) * 146097 + doe - 719468;  // 1970-01-01 = 0
    return sinceEpoch + 719163;
}

Value date(int year, int month, int day)
{
    Value v;
    v.kind = Value::Kind::Date;
    v.integer = dayNumber(year, month, day);
    return v;
}

Value time(int hour, int minute, int second, int ms)
{
    Value v;
    v.kind = Value::Kind::Time;
    v.integer = ((hour * 60 + minute) * 60 + second) * 1000LL + ms;
    return v;
}

Value timestamp(int year, int month, int day, int hour, int minute, int second)
{
    Value v;
    v.kind = Value::Kind::Timestamp;
    // Milliseconds on the dayNumber() scale, so midnight of 0001-01-01 is 86400000 and not 0.
    v.real = double(dayNumber(year, month, day)) * 86400000.0 + double(time(hour, minute, second).integer);
    return v;
}

Value logical(bool b)
{
    Value v;
    v.kind = Value::Kind::Logical;
    v.integer = b ? 1 : 0;
    return v;
}

Value bytes(const std::string& raw)
{
    Value v;
    v.kind = Value::Kind::Bytes;
    v.text = raw;
    return v;
}

std::vector<px::Field> everyTypeFields()
{
    using px::FieldType;
    return {
        {"Name", FieldType::Alpha, 24},   {"Small", FieldType::Short, 2},
        {"Count", FieldType::Long, 4},    {"Reading", FieldType::Number, 8},
        {"Price", FieldType::Currency, 8}, {"Day", FieldType::Date, 4},
        {"At", FieldType::Time, 4},       {"Stamp", FieldType::Timestamp, 8},
        {"Passed", FieldType::Logical, 1}, {"Exact", FieldType::Bcd, 2},
        {"Raw", FieldType::Bytes, 6},     {"Serial", FieldType::AutoInc, 4},
    };
}

// The Null tests use a different divisor for each field, so blanks fall in changing combinations;
// Serial is never Null.
std::vector<px::Record> everyTypeRows(int count)
{
    std::vector<px::Record> rows;
    for (int i = 0; i < count; ++i) {
        px::Record r;
        r.push_back(i % 11 == 3 ? Value::null() : Value::ofText("Prüfung " + std::to_string(i) + (i % 2 ? " é€" : "")));
        // Stays within -32500 to 32499, which fits a signed 16-bit field.
        r.push_back(i % 13 == 5 ? Value::null() : Value::ofInteger((i * 37) % 65000 - 32500));
        r.push_back(i % 7 == 1 ? Value::null() : Value::ofInteger(std::int64_t(i) * 104729 - 2000000000LL));
        r.push_back(i % 9 == 2 ? Value::null() : Value::ofReal(std::ldexp(double(i) - 500.25, (i % 40) - 20)));
        r.push_back(i % 10 == 4 ? Value::null() : Value::ofReal(double(i) * 0.25 - 40.0));
        // Days stop at 28 so that the date exists in every month.
        r.push_back(i % 8 == 6 ? Value::null() : date(1990 + i % 60, 1 + i % 12, 1 + i % 28));
        r.push_back(i % 6 == 0 ? Value::null() : time(i % 24, i % 60, (i * 7) % 60, i % 1000));
        r.push_back(i % 12 == 7 ? Value::null() : timestamp(2000 + i % 30, 1 + i % 12, 1 + i % 27, i % 24, i % 60, i % 60));
        r.push_back(i % 5 == 2 ? Value::null() : logical(i % 3 == 0));
        r.push_back(i % 14 == 8 ? Value::null() : Value::ofReal(double(i * 3 - 700) / 100.0));
        // Built from a character list because a C string literal would end at the embedded zero
        // byte.
        r.push_back(i % 4 == 3 ? Value::null() : bytes(std::string{char(1 + i % 200), char(0), char(0xFF), char(i % 256), 'x', char(0x80)}));
        r.push_back(Value::ofInteger(i + 1));
        rows.push_back(std::move(r));
    }
    return rows;
}

bool sameValue(const Value& a, const Value& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Real:
    case Value::Kind::Timestamp:
        // The plain equality comes first because two equal infinities differ by NaN. The tolerance
        // scales with the larger value: for a timestamp near 63e12 ms it is about 63 ms.
        return a.real == b.real || std::fabs(a.real - b.real) <= 1e-12 * std::max(std::fabs(a.real), std::fabs(b.real));
    case Value::Kind::Text:
    case Value::Kind::Bytes:
        return a.text == b.text;
    default:
        return a.integer == b.integer;
    }
}

// For failure messages only: reals print with six decimals and bytes as a length, so two values
// that sameValue() tells apart can read the same here.
std::string describe(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Integer: return "int " + std::to_string(v.integer);
    case Value::Kind::Logical: return "logical " + std::to_string(v.integer);
    case Value::Kind::Date: return "date " + std::to_string(v.integer);
    case Value::Kind::Time: return "time " + std::to_string(v.integer);
    case Value::Kind::Real: return "real " + std::to_string(v.real);
    case Value::Kind::Timestamp: return "timestamp " + std::to_string(v.real);
    case Value::Kind::Text: return "text \"" + v.text + "\"";
    case Value::Kind::Bytes: return "bytes(" + std::to_string(v.text.size()) + ")";
    }
    return "?";
}

}  // namespace korvix::test::paradox
