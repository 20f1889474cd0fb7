#pragma once

// pxlib is a test oracle only: files our writer makes must read back
// identically through it, and files it makes must read identically through
// our reader. Its header has no extern "C" guard.
#include "tsdb/paradox/ParadoxTypes.h"

#include <string>
#include <vector>

namespace korvix::test::pxlib {

// Every record of a .DB file as pxlib reads it, each field as text
// ("<null>" for a blank field):
//   Alpha: UTF-8;  Short, Long, AutoInc, Logical (0/1), Date (day number,
//   0001-01-01 = 1), Time (ms): decimal integer;  Number, Currency,
//   Timestamp: "%.17g";  BCD: pxlib's own digits (wrong past about 15
//   digits: don't compare them);  Bytes: lower-case hex. Blanks are decided
//   from the stored bytes (pxlib itself reads a blank Number as 0).
// Throws std::runtime_error when pxlib cannot open the file, and for tables
// with blob fields (pxlib 0.6.8 crashes on blob files).
std::vector<std::vector<std::string>> readAll(const std::string& dbFile);

// Formats one of our decoded values the way readAll() formats pxlib's, so
// that the two can be compared field by field (BCD excepted).
std::string format(const px::Value& value);

// Writes a new table with pxlib: `rows` in order, the first `keyFieldCount`
// fields as the primary key (pxlib also writes the .PX beside it then).
// Values use our Value kinds; Null stays blank. Text is given in UTF-8 and
// stored in `codePage`. Throws std::runtime_error when pxlib fails.
void writeTable(const std::string& dbFile, const std::vector<px::Field>& fields,
                const std::vector<px::Record>& rows, int keyFieldCount = 0, int codePage = 1252);

// One entry of a primary index as pxlib's PX_read_primary_index() finds it.
// `level` 1 points at data blocks; `key` is the encoded key, lower-case hex.
struct IndexEntry {
    int level = 0;
    int block = 0;       // the block the entry points at
    int records = 0;
    int inBlock = 0;     // the index block holding the entry
    std::string key;
};

// Every entry of a .PX file as pxlib reads it when attaching it to its .DB
// (pxlib loads the index only then). Throws std::runtime_error when pxlib
// rejects the pair.
std::vector<IndexEntry> readPrimaryIndex(const std::string& dbFile, const std::string& pxFile);

// readAll() with the primary index attached (PX_add_primary_index), so pxlib
// locates the records through it.
std::vector<std::vector<std::string>> readAllWithIndex(const std::string& dbFile,
                                                       const std::string& pxFile);

}  // namespace korvix::test::pxlib
