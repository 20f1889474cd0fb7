#pragma once

#include "cpk/CpkWindowState.h"
#include "cpk/ElectronicLoads.h"

namespace korvix {

// Fills parameterCache, stepStart and conditionCache from a program's rows
// in the order read. Groups are runs of rows with the same Test Step Index;
// group s is taken to be step s, so rows must come ascending from step 0
// without gaps. Program-level rows (step 0) set the loads.
class ParameterCacheBuilder {
public:
    // Empties the three caches of `state`.
    ParameterCacheBuilder(CpkWindowState& state, ElectronicLoads& loads);

    // Throws on a TOTAL_LOAD_NO that is not a whole number
    // (std::invalid_argument) and on a Define_Name of a load above 12
    // (std::out_of_range); the row is then not cached, what was cached
    // before stays, and the cache has no closing entry.
    void addRow(const ParameterRow& row, bool valueIsNull);
    // The closing stepStart entry (count + 1) after the last row.
    void finish();
    // Names beginning with IR, Vin, Fin or Fac are condition rows; only
    // those shorter than 6 characters are kept.
    void addConditionRow(const ParameterRow& row);

private:
    CpkWindowState& m_state;
    ElectronicLoads& m_loads;
    int m_current = 0;  // step index of the running group
    int m_run = 0;      // rows in it
};

}  // namespace korvix
