#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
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

// Reads the tables `names` (matched without regard to case) of the Access
// file `file`, which is opened read-only; a table the file does not have
// is nullopt. Throws tsdb::DataError naming the file and what mdbtools
// said when the file cannot be read as an Access database, and naming the
// table too when a table's columns cannot be read, its rows are not as
// many as it declares, or mdbtools reports a fault while reading it.
std::vector<std::optional<AccessTable>> ReadAccessTables(const QString& file, const QStringList& names);

}  // namespace korvix
