#pragma once

#include "tsdb/Connection.h"

#include <QString>
#include <QStringList>

namespace korvix {

// The tool's own database (data source QAData): the station list TestInfor
// and the program cache TPInformation. Every operation opens its own
// connection and closes it before it returns.
namespace QaDatabase {

inline constexpr const char* kDataSource = "QAData";
inline constexpr const char* kStationTable = "TestInfor";
inline constexpr const char* kCacheTable = "TPInformation";
inline constexpr const char* kProgramColumn = "TPName";

// Opens QAData with the QADataUser setting, registering it at the tool's
// own file first when nothing is registered yet (a command line run), and
// creates TestInfor on first use. Throws tsdb::DataError.
void open(tsdb::Connection& connection);
// Opens QAData only when it is registered and its file exists, creating and
// registering nothing: for readers, to whom no database means no rows. False
// when there is none. Throws tsdb::DataError.
bool openExisting(tsdb::Connection& connection);

// The indexes of the program cache, made when the cache has a TPName column
// and they are missing: by TPName; by TPName and Test Step Index, through
// which a program's rows of some steps are found; and by TPName of only the
// rows whose step or load is odd (see oddStepOrLoad), through which a
// program is found free of them without reading its rows. Ordinary and
// partial indexes, which every SQLite that reads the file reads and keeps up
// to date. Where they cannot be made (a read-only file) the cache is read
// without them.
inline constexpr const char* kProgramIndex = "TPInformation_TPName";
inline constexpr const char* kProgramStepIndex = "TPInformation_TPName_Step";
inline constexpr const char* kOddStepsIndex = "TPInformation_OddSteps";
void indexProgramCache(tsdb::Connection& connection);
// The SQL test of a cache row whose Test Step Index is not a 32-bit whole
// number, or whose Load No is neither Null nor a number of 32 bits (a text
// among them), for the cache's columns `cacheColumns` (at least kUsed + 1).
// A query of the rows of a program that are odd so is answered from
// kOddStepsIndex when it tests exactly this.
QString oddStepOrLoad(const QStringList& cacheColumns);

bool hasTable(tsdb::Connection& connection, const QString& table);
// The columns of `table` in their order; empty when there is no such table.
QStringList columnsOf(tsdb::Connection& connection, const QString& table);
// The first column of every row `query` selects, as texts ("" for Null), in
// the order read.
QStringList firstColumnTexts(tsdb::Connection& connection, const QString& query);

// "[label]address" for every TestInfor row in stored order (a Null column
// contributes nothing). Throws tsdb::DataError.
QStringList stationEntries();
// The text after the first "]" of an entry; the whole entry without one.
QString stationAddress(const QString& entry);

}  // namespace QaDatabase
}  // namespace korvix
