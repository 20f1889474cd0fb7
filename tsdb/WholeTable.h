#pragma once

#include "tsdb/FileIdentity.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <vector>

namespace korvix::tsdb {

class Connection;

// One Paradox table of an open program held whole: read once through the
// codec and, when a job has changed its rows, written back once. For jobs
// that change most of a table at once, where statements would add and
// delete row by row.
struct WholeTable {
    QString name;                     // as the job names it, for messages
    std::filesystem::path file;
    px::TableInfo info;
    std::vector<px::Record> records;  // in stored order
    FileIdentity readAs;

    // The position of the column `column` (matched without regard to case,
    // as record sets match names). Throws DataError naming both.
    int columnPosition(const QString& column) const;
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

}  // namespace korvix::tsdb
