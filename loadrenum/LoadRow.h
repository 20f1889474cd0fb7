#pragma once

#include <QString>
#include <QVariantList>

namespace korvix::loadrenum {

// One per-load parameter row of a step (`Load No` not 0), as the exchange
// sees it. `columns` holds the whole row by position; the exchange changes
// only `name` and `value`, which are written back at positions 4 and 6.
struct LoadRow {
    int page = 0;        // Show_Page
    int place = 0;       // Show_Page_Index
    int loadNo = 0;      // Load No
    QString name;        // Parameter Name
    QString value;       // Value; a Null value is read as ""
    QVariantList columns;
};

}  // namespace korvix::loadrenum
