#pragma once

#include <QString>

namespace korvix {

// One cached parameter row of the program chosen in the Cpk window.
struct ParameterRow {
    int StepIndex = 0;
    QString ParameterName;
    int LoadNo = 0;
    QString Value;  // empty when the column is Null
};

}  // namespace korvix
