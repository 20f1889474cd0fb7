#pragma once

#include <QString>
#include <QVariantList>
#include <cstddef>

namespace korvix::loadrenum {

// One per-load parameter row of a step (`Load No` not 0), as the exchange
// sees it. The exchange changes only `name` and `value` (positions 4 and 6);
// the job finds the whole row by `record`, a caller that carries the row
// with it keeps it in `columns`.
struct LoadRow {
    int page = 0;        // Show_Page
    int place = 0;       // Show_Page_Index
    int loadNo = 0;      // Load No
    QString name;        // Parameter Name
    QString value;       // Value; a Null value is read as ""
    std::size_t record = 0;  // its place among the table's records, in stored order
    QVariantList columns;
};

}  // namespace korvix::loadrenum
