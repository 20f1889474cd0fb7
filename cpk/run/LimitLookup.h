#pragma once

#include "cpk/run/CpkWindowState.h"
#include "cpk/run/ElectronicLoads.h"
#include "cpk/run/LimitPair.h"
#include "cpk/run/StepConditions.h"

#include <QChar>

namespace korvix {

// The pieces of a test item's name (a log column name such as Vo_2_15_3).
struct ItemName {
    QString prefix;          // before the first "_"
    QChar conditionDigit;    // the digit right after the first "_", or null
    int underscores = 0;
    bool numbersValid = false;  // step index and load number are whole numbers
    int stepIndex = 0;       // between the second-to-last and the last "_"
    int loadNumber = 0;      // after the last "_"

    static ItemName split(const QString& name);
    // The name tells a step and a load, so that limits and conditions can be looked up.
    bool namesStep() const { return underscores >= 2 && numbersValid; }
};

// A program with fewer condition rows gives no item its step's conditions.
inline constexpr int kConditionRowsNeeded = 3;

// Number of step groups the cache describes (0 before the closing entry of
// a cache with rows).
int StepGroupCount(const CpkWindowState& state);

// The item's Max and Min from the group of its step, "*" where none is
// found (a step without cached rows, or a cache of program-level rows only).
LimitPair LookUpLimits(const CpkWindowState& state, const QString& itemName);
// The item's step conditions; start values "0.000" for Vin, Fin and the
// settings of loads 1..loadCount.
StepConditions GetStepConditions(const CpkWindowState& state, const ElectronicLoads& loads,
                                 const QString& itemName);

}  // namespace korvix
