#pragma once

#include <QString>

namespace korvix::testplan {

// One kept row of a program's parameter list, in the order the layouts
// count positions in.
struct ParamRow {
    int step = 0;   // Test Step Index
    QString name;   // Parameter Name, every "Fac" (any case) turned into "Fin"
    int load = 0;   // Load No
    QString value;  // Value; "" when the stored value is missing
};

}  // namespace korvix::testplan
