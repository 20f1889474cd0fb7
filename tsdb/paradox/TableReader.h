#pragma once

#include "tsdb/paradox/ParadoxTypes.h"

#include <memory>

namespace korvix::px {

// Reads one .DB table (and its .MB blob file) read-only, streaming records
// in stored (block chain) order. Everything is validated before it is
// trusted: any inconsistency is a ParadoxError naming the file, never a
// crash, a hang or unbounded memory.
class TableReader {
public:
    static std::unique_ptr<TableReader> open(const std::filesystem::path& dbFile);
    virtual ~TableReader() = default;

    virtual const TableInfo& info() const = 0;
    // Reads the next record into `out`; false after the last one.
    virtual bool next(Record& out) = 0;
    virtual void rewind() = 0;
};

// Reads every record (convenience for small tables and tests).
std::vector<Record> readAllRecords(const std::filesystem::path& dbFile);

}  // namespace korvix::px
