#pragma once

#include <QString>
#include <optional>

namespace korvix::tsdb {

class Connection;
struct WholeTable;

// The number of electronic loads a program declares: the Value of the first
// step-0 row named TOTAL_LOAD_NO of its 4100_Func_DataValue.DB.
struct DeclaredLoads {
    bool present = false;      // such a row exists
    QString text;              // its Value as stored ("" for Null)
    std::optional<int> count;  // the value as a load number, when it is one

    // "ATX has 3 loads (TOTAL_LOAD_NO)", or what is wrong with it.
    QString describe(const QString& program) const;
};

// Reads it from the program folder `connection` is open on.
DeclaredLoads ReadDeclaredLoads(Connection& connection);
// The same from the program's 4100_Func_DataValue.DB held whole.
DeclaredLoads DeclaredLoadsIn(const WholeTable& values);

}  // namespace korvix::tsdb
