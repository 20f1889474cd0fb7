#pragma once

#include "tsdb/paradox/BlockPacker.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <cstdint>
#include <functional>
#include <span>

namespace korvix::px {

// Where a rewrite or a new table is written. `px` is used only for keyed
// tables. The caller chooses the names (e.g. temporary names beside the
// originals) and renames them into place itself.
struct WriteTarget {
    std::filesystem::path db;
    std::filesystem::path px;
    // Told each file's bytes once they are written, in order (the header,
    // then the blocks): a caller that hashes the new files needs no second
    // read of them.
    std::function<void(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)> onWritten = nullptr;
};

// Throws ParadoxError (nothing written) when the table must not be rewritten:
// secondary indexes, encryption or passwords, write protection, modified
// flags, referential integrity, blob fields, engine lock files.
// Lock files count in the table's own folder (the engine's NET DIR is not
// known here); a stale one has to be removed by hand. Referential integrity
// is recognised by header byte 55 or a .VAL that names another table.
void checkRewritable(const std::filesystem::path& dbFile);

// Rewrites an existing table with `rows` (in the order given; for keyed
// tables they must be in key order without duplicates), keeping every header
// byte a rewrite must keep and updating what the new rows change. Text that
// does not fit its field or the table's code page is refused. The change
// counters (2D, 2E) stay as they are: the .VAL and the index copy them.
// Blank AutoInc values get numbers above every one issued or present.
// Alpha keys are written only under the drivers "ascii" and "ANSII850",
// within what KeyCollation knows of their order.
void rewriteTable(const std::filesystem::path& originalDb, const std::vector<Record>& rows,
                  const WriteTarget& target);

// The same with the new records already packed into blocks (BlockPacker:
// every block full but the last), written as they are: for a job that
// moved and patched the records it read. Refuses keyed tables (their index
// is built from the records) and tables with AutoInc fields, whose blanks a
// rewrite numbers.
void rewriteTableAsBlocks(const std::filesystem::path& originalDb, const PackedBlocks& blocks,
                          const WriteTarget& target);

// Whether the table reads back as exactly `blocks`: its block chain and
// counts as the reader checks them, and its blocks byte for byte. A
// rewrite's check of what it wrote from blocks.
bool readsBackAsBlocks(const std::filesystem::path& dbFile, const PackedBlocks& blocks);

// Sorts rows into the key order of a keyed table (numbers by value, Alpha by
// the table's collation); throws when the collation is not supported or two
// rows share a key.
void sortIntoKeyOrder(const TableInfo& info, std::vector<Record>& rows);

struct TableDefinition {
    std::vector<Field> fields;
    int keyFieldCount = 0;   // 0 = unkeyed; else the leading fields form the primary key
    int fileVersion = 12;    // 10/11 (5.x) or 12 (7.x)
    int blockSizeKb = 2;     // 1, 2, 4 (and 16 in 7.x); 0 = the smallest of these that holds a record
    int codePage = 1252;     // 437/850 -> driver "ascii", 1252 -> "ANSII850", 936 -> "china",
                             // codepages::kHpRoman8 -> "BLROM800" (stored as code page 0)
    std::string tableName;   // stored in the header; defaults to the file name
};

// Creates a new table holding `rows`. Up to 255 fields; the header grows in
// 2048-byte steps to hold their descriptors and names. Throws ParadoxError
// (nothing written) for a definition the format cannot hold, e.g. a record larger
// than the block.
void createTable(const TableDefinition& definition, const std::vector<Record>& rows, const WriteTarget& target);

}  // namespace korvix::px
