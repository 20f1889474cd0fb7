#pragma once

#include "tsdb/Connection.h"

#include <QString>
#include <vector>

namespace korvix {

// The station list TestInfor as the command line edits it: IP by name, the
// label at position 3 (its name is not fixed), the share password never in
// the table (it lives in the Secret Service). Addresses are matched
// without regard to case, as host names are.
namespace StationList {

struct Station {
    QString address;  // IP
    QString label;    // position 3; "" for Null
};

// In stored order. Throws tsdb::DataError.
std::vector<Station> stations();

// Why `address` cannot be a station's address (the share path built from
// it would not be valid); empty when it can.
QString addressProblem(const QString& address);
// Why `label` cannot be shown as "[label]address" and read back: a "]"
// would move the address, a line break would split the entry.
QString labelProblem(const QString& label);

// The spelling under which `address` is listed (ignoring case); empty when
// it is not listed.
QString listedSpelling(tsdb::Connection& qa, const QString& address);

// Appends a station; refuses (tsdb::DataError, nothing written) an invalid
// address or label and an address listed already.
void add(const QString& address, const QString& label);

// Removes every row of the listed spelling of `address` on `qa` and returns
// that spelling; empty when the address is not listed.
QString removeRows(tsdb::Connection& qa, const QString& address);

// The column at position 3 of TestInfor; throws tsdb::DataError when the
// table has fewer columns.
QString labelColumn(tsdb::Connection& qa);

}  // namespace StationList
}  // namespace korvix
