#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace korvix {

// A whole table of an Access database file (.mdb), read through mdbtools.
// Values: whole numbers as qlonglong, floating numbers as double, Yes/No as
// 0/1, everything else as text; Null as an invalid QVariant. mdbtools
// cannot tell an empty text from Null: both are Null.
struct AccessTable {
    QString name;
    QStringList columns;
    std::vector<QVariantList> rows;
};

// The rows of one table of an Access file, read one at a time in stored
// order (values as in AccessTable). A table is damaged when its columns
// cannot all be read, its rows are not as many as it declares (a cut page
// chain reads as fewer) or mdbtools reports a fault while reading it; the
// DataError then names the file and the table.
class AccessTableRows {
public:
    virtual ~AccessTableRows() = default;
    virtual const QString& name() const = 0;
    virtual const QStringList& columns() const = 0;
    // The next row into `row`; false after the last one. Throws
    // tsdb::DataError for a damaged table (at the last row at the latest).
    virtual bool next(QVariantList& row) = 0;
    // Back to the first row.
    virtual void rewind() = 0;
};

class AccessReader;

// An Access database file (.mdb) opened read-only through mdbtools, with
// the installed opener (AccessReader.h).
class AccessFile {
public:
    // Throws tsdb::DataError naming the file and what mdbtools said when it
    // cannot be read as an Access database.
    explicit AccessFile(const QString& file);
    ~AccessFile();
    AccessFile(const AccessFile&) = delete;
    AccessFile& operator=(const AccessFile&) = delete;

    // The table `name` (matched without regard to case); nullptr when the
    // file has none. Valid while this object is. Throws tsdb::DataError for
    // a table whose definition or columns cannot be read.
    std::unique_ptr<AccessTableRows> openTable(const QString& name);

private:
    std::unique_ptr<AccessReader> m_reader;
};

// Every row of `table`, from its first.
AccessTable ReadWholeTable(AccessTableRows& table);

}  // namespace korvix
