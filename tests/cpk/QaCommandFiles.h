#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace korvix::test {

// What the QA database holds after a command, read as the tool reads it.
// Every row of `sql` (a SELECT), each field as text ("<null>" for Null).
std::vector<QStringList> qaRows(const QString& sql);
// Rows of the program cache of `program` (exact spelling).
int cachedRowCount(const QString& program);
// The QA database file and whatever journal SQLite keeps beside it, as bytes.
QByteArray qaFileBytes();

}  // namespace korvix::test
