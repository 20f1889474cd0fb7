#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace korvix::tsdb {
class Connection;
}

namespace korvix::loadrenum {

// A step's Which_Load row (`Load No` 0) names, by number, the load its trip
// point is for (OLP and OVP/UVP steps; the test plan reads it the same way).
// When two loads are exchanged it must follow them, or the trip point would
// be applied to the other output.
struct WhichLoadChange {
    int step = 0;
    qint64 rowId = 0;  // the row within the table, as this connection reads it
    QString before;    // the stored text
    QString after;
};

// The stored text after exchanging `oldLoad` and `newLoad`: a value equal to
// one of them as a number ("1", "1.0", " 1") names the other, written as a
// plain whole number; nullopt for any other text, which stays as stored.
std::optional<QString> ExchangedWhichLoad(const QString& stored, int oldLoad, int newLoad);

// The changes the Which_Load rows of steps 1 to `lastStep` need, in stored
// order, read through `connection` in one pass.
std::vector<WhichLoadChange> PlanWhichLoad(tsdb::Connection& connection, int lastStep, int oldLoad, int newLoad);

// Writes them in place (the rows keep their stored order), inside the
// caller's transaction. Throws DataError when a row no longer holds what
// was read.
void WriteWhichLoad(tsdb::Connection& connection, const std::vector<WhichLoadChange>& changes);

}  // namespace korvix::loadrenum
