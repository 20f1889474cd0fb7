#pragma once

#include "FileBytes.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Helpers shared by the Paradox codec tests: fixture paths, scratch folders,
// whole-file bytes and generated rows of every field type.
namespace korvix::test::paradox {

std::filesystem::path fixture(const std::string& name);  // tests/fixtures/paradox/<name>
// A file name as a test case name ("STORE.DB" -> "STORE_DB").
std::string caseName(std::string fileName);
// Every .DB of the fixtures (extension in any case), sorted.
std::vector<std::filesystem::path> fixtureTables();

// A fresh folder below the system's temporary folder, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

using test::readBytes;
using test::writeBytes;
// Sets the language driver of a 4.x+ table's header bytes: byte 29, the ID
// string (in place: `id` must be as long as the stored one) and word 6A.
void setLanguageDriver(std::vector<std::uint8_t>& table, const std::string& id, int sortOrder, int codePageWord);
// `bytes` in the iconv encoding `from`, as UTF-8: an independent decoder to
// compare ours with. Throws std::runtime_error when iconv cannot convert them.
std::string iconvToUtf8(const std::string& bytes, const char* from);
// Copies `name` from the fixtures (and its .MB/.PX companions) into `dir`,
// writable; returns the copied .DB.
std::filesystem::path copyFixture(const std::string& name, const std::filesystem::path& dir);

// Day number (0001-01-01 = 1) of a proleptic Gregorian date.
std::int64_t dayNumber(int year, int month, int day);

px::Value date(int year, int month, int day);
px::Value time(int hour, int minute, int second, int ms = 0);
px::Value timestamp(int year, int month, int day, int hour, int minute, int second);
px::Value logical(bool b);
px::Value bytes(const std::string& raw);

// Every field type pxlib can write (no blobs), one field each.
std::vector<px::Field> everyTypeFields();
// `count` rows for everyTypeFields(): distinct values, some Null, negative
// numbers, non-ASCII text of code page 1252.
std::vector<px::Record> everyTypeRows(int count);

// Equal kinds and values; reals within a relative 1e-12.
bool sameValue(const px::Value& a, const px::Value& b);
std::string describe(const px::Value& v);

}  // namespace korvix::test::paradox
