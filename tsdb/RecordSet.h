#pragma once

#include "tsdb/Connection.h"
#include "tsdb/FieldValue.h"

#include <QStringList>
#include <QVariantList>
#include <memory>

namespace korvix::tsdb {

enum class CursorType { Static, Dynamic };
enum class LockType { ReadOnly, Optimistic };

// A record set in the form every caller relies on:
// - static cursors are snapshots: recordCount() is exact right after open();
// - rows in the query's ORDER BY order, else the table's stored order;
// - fields by position (table column order) or by name;
// - addNew() while a row is pending saves the pending one; update() saves
//   the last, so N additions and one update store N rows. Appending needs a
//   query of the form "Select * from <table>" (optionally with a WHERE).
//   Each saved row is one INSERT on the connection: outside a transaction it
//   is written at once, so an operation that adds rows runs in one.
class RecordSet {
public:
    RecordSet();
    ~RecordSet();
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    void open(const QString& sql, Connection& connection,
              CursorType cursor = CursorType::Static, LockType lock = LockType::ReadOnly,
              const QVariantList& parameters = {});
    void close();
    bool isOpen() const;

    int recordCount() const;
    bool eof() const;
    void moveNext();
    void moveFirst();

    int fieldCount() const;
    QString fieldName(int position) const;
    // All of them; a record set opened again on a statement run before
    // shares that statement's list.
    const QStringList& fieldNames() const;
    FieldValue field(int position) const;
    FieldValue field(const QString& name) const;
    // field(position).storedReal() without making the field's value: a
    // reader of thousands of reals takes them as they are stored.
    std::optional<double> storedReal(int position) const;
    // The position of the field `name` (any case); -1 when there is none.
    int fieldPosition(const QString& name) const;

    void addNew();
    void setField(int position, const QVariant& value);  // on the pending new row
    void update();

private:
    // Throws as field() does for no such field or no current record.
    void requireField(int position) const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The position of the column `name` (any case) in `records`, read from
// `table`; a DataError "The table <table> has no column <name>" when the
// table lacks it.
int ColumnPosition(const RecordSet& records, const QString& name, const QString& table);

}  // namespace korvix::tsdb
