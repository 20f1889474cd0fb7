#pragma once

#include "tsdb/FileIdentity.h"
#include "tsdb/paradox/BlockPacker.h"
#include "tsdb/paradox/ParadoxTypes.h"
#include "tsdb/paradox/StoredRecords.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace korvix::tsdb {

class Connection;

// One Paradox table of an open program held whole: read once through the
// codec and, when a job has changed its rows, written back once. For jobs
// that change most of a table at once, where statements would add and
// delete row by row.
//
// The table is held as its records' stored bytes, each field decoded when
// it is asked for; a table with blob fields, whose values lie in the .MB,
// as the codec's records.
struct WholeTable {
    QString name;                     // as the job names it, for messages
    std::filesystem::path file;
    px::TableInfo info;
    std::optional<px::StoredRecords> stored;
    std::vector<px::Record> records;  // in stored order, when not `stored`
    FileIdentity readAs;

    // The position of the column `column` (matched without regard to case,
    // as record sets match names). Throws DataError naming both.
    int columnPosition(const QString& column) const;

    std::size_t recordCount() const;
    std::size_t columnCount() const { return info.fields.size(); }
    // A field as the codec reads it; `column` below columnCount().
    px::Value value(std::size_t record, std::size_t column) const;
    bool isNull(std::size_t record, std::size_t column) const;
    // Whether the field holds text (px::Value::Kind::Text), told without decoding it.
    bool holdsText(std::size_t record, std::size_t column) const;

    // Every record as the codec reads it, in stored order; the table holds
    // none afterwards.
    std::vector<px::Record> takeRecords();
};

// Reads the table `name` of the Paradox folder `connection` is open on,
// found as statements find it. Throws DataError when there is no such table
// or the codec refuses it.
WholeTable ReadWholeTable(const Connection& connection, const QString& name);

// Replaces the table's rows by `records` as one atomic rewrite
// (tsdb/AtomicRewrite.h: journal, read-back check, roll-back), under the
// folder lock. Throws DataError, nothing written, when the file changed
// since it was read. Returns the rewrite's warnings.
[[nodiscard]] QStringList ReplaceWholeTable(const WholeTable& table, std::vector<px::Record> records);

// The same with the new records packed into blocks, written as they are
// (AtomicRewrite::Table::blocks).
[[nodiscard]] QStringList ReplaceWholeTableAsBlocks(const WholeTable& table, px::PackedBlocks blocks);

}  // namespace korvix::tsdb
