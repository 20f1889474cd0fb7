#pragma once

#include "cpk/run/CpkWindowState.h"
#include "cpk/run/ElectronicLoads.h"

namespace korvix {

// Fills parameterCache, stepStart, groupStep and conditionCache from a
// program's rows in the order read, which must be ascending by Test Step
// Index. Groups are runs of rows with the same Test Step Index; each group
// records its real step, so a step without rows is simply absent (it has no
// limits) instead of shifting the later steps. Program-level rows (step 0)
// set the loads.
class ParameterCacheBuilder {
public:
    // Empties the caches of `state`.
    ParameterCacheBuilder(CpkWindowState& state, ElectronicLoads& loads);

    // Throws on a TOTAL_LOAD_NO that is not a whole number
    // (std::invalid_argument) and on a Define_Name of a load above 12
    // (std::out_of_range); the row is then not cached, what was cached
    // before stays, and the cache has no closing entry. A row whose step
    // comes before the running group's (out of order) cannot be indexed and
    // is left out.
    void addRow(const ParameterRow& row, bool valueIsNull);
    // Room for `rows` rows to come, so that a program's thousands of rows
    // are not moved as the cache grows.
    void expectRows(int rows);
    // The closing stepStart entry (count + 1) after the last row.
    void finish();
    // Names beginning with IR, Vin, Fin or Fac are condition rows; only
    // those shorter than 6 characters are kept.
    void addConditionRow(const ParameterRow& row);
    // A condition row of a step whose rows are not read: counted as kept
    // rows are, not cached.
    void countConditionRowNotRead(const QString& parameterName);
    static bool isKeptConditionName(const QString& parameterName);

private:
    CpkWindowState& m_state;
    ElectronicLoads& m_loads;
    int m_current = 0;  // step index of the running group
    int m_run = 0;      // rows in it
};

}  // namespace korvix
