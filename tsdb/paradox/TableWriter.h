#pragma once

#include "tsdb/paradox/ParadoxTypes.h"

namespace korvix::px {

// Where a rewrite or a new table is written. `px` is used only for keyed
// tables. The caller chooses the names (e.g. temporary names beside the
// originals) and renames them into place itself.
struct WriteTarget {
    std::filesystem::path db;
    std::filesystem::path px;
};

// Throws ParadoxError (nothing written) when the table must not be rewritten:
// secondary indexes, encryption or passwords, write protection, modified
// flags, referential integrity, blob fields, engine lock files.
void checkRewritable(const std::filesystem::path& dbFile);

// Rewrites an existing table with `rows` (in the order given; for keyed
// tables they must be in key order without duplicates), keeping every header
// byte a rewrite must keep and updating what the new rows change. Text that
// does not fit its field or the table's code page is refused.
void rewriteTable(const std::filesystem::path& originalDb, const std::vector<Record>& rows,
                  const WriteTarget& target);

// Sorts rows into the key order of a keyed table (numbers by value, Alpha by
// the table's collation); throws when the collation is not supported or two
// rows share a key.
void sortIntoKeyOrder(const TableInfo& info, std::vector<Record>& rows);

struct TableSpec {
    std::vector<Field> fields;
    int keyFieldCount = 0;   // 0 = unkeyed; else the leading fields form the primary key
    int fileVersion = 12;    // 10/11 (5.x) or 12 (7.x)
    int blockSizeKb = 2;
    int codePage = 1252;
    std::string tableName;   // stored in the header; defaults to the file name
};

// Creates a new table holding `rows`.
void createTable(const TableSpec& spec, const std::vector<Record>& rows, const WriteTarget& target);

}  // namespace korvix::px
