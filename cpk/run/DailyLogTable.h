#pragma once

#include "tsdb/paradox/ReadOnlyFile.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace korvix {

namespace tsdb {
class Connection;
}

// One daily log table as a run uses it: its columns, its record count and
// the first records a run can use, each cell's text with its stored number.
// Plain data, so that a worker thread can read it and the window's thread
// lay it into the input grid.
struct DailyLogTable {
    // A real is kept as its number alone, its text
    // (tsdb::FieldValue::textOfReal) made only where it is shown: a run
    // reads the numbers of tens of thousands of samples and no text of them.
    struct Cell {
        QString text;  // empty for a real
        std::optional<double> number;
        bool real = false;
        QString shownText() const;
    };
    QString fileName;      // "PS_20100105_1.db"
    QStringList fieldNames;
    qint64 records = 0;    // all of the table's records, from its header
    int loaded = 0;        // the records a run takes: at most the number wanted
    int serialField = -1;  // position of the serial-number column, or -1
    std::vector<std::vector<Cell>> rows;  // at most `loaded`, fieldNames.size() cells each
    bool gone = false;     // the file found before is no longer there: a day without a table
    bool empty() const { return fieldNames.isEmpty() || records < 1; }
};

// The name the log tables of a connection are read through, one after the
// other.
inline const QString kDailyLogAlias = QStringLiteral("DailyLog");

// Where a table's reading is, so that a fault can name the table, the record
// and the cell.
struct LogReadPosition {
    QString table;  // file name, empty between tables
    int record = 0;
    QString item, serial;
};

// A fault of the reading as a run reports it: the table (unless the fault
// names its file already) and the cell before the fault's description.
QString DescribeLoadFault(const std::exception& e, const LogReadPosition& at);

// Reads the table `table` through `alias` of `connection` (one name pointed
// at each day's table, so tables of one layout share a prepared statement):
// its header and at most `wanted` records. A table without columns or
// records is returned with no rows (see DailyLogTable::empty). `stop` is
// asked before each record; true ends the reading and gives nullopt.
// Faults throw, with `at` naming where they happened. `file`, when given, is
// the table's file as Connection::tableFile found it, read without looking
// the name up again; a file gone since then gives a table marked `gone`.
std::optional<DailyLogTable> ReadDailyLogTable(tsdb::Connection& connection, const QString& alias,
                                               const QString& table, int wanted, LogReadPosition& at,
                                               const std::function<bool()>& stop, const QString& file = {});
// The same for the table's file as Connection::openTableFile opened it.
std::optional<DailyLogTable> ReadDailyLogTable(tsdb::Connection& connection, const QString& alias,
                                               const QString& table, int wanted, LogReadPosition& at,
                                               const std::function<bool()>& stop, px::ReadOnlyFile file);

}  // namespace korvix
