#pragma once

#include "cpk/run/ParameterRow.h"
#include "cpk/run/SpecLimits.h"

#include <QString>
#include <array>
#include <vector>

namespace korvix {

// The values through which the Cpk routines pass samples, limits and results
// to each other; one set per open Cpk window. Arrays that the routines use
// from index 1 keep an unused entry 0.
struct CpkWindowState {
    static constexpr int kMaxSamples = 100;

    QString numberFormat = QStringLiteral("0.000");
    int headerSampleRows = 0;
    std::vector<QString> itemNames{QString()};  // 1..itemCount
    int itemCount = 0;
    int sampleCount = 0;
    int resultColumn = 0;
    int statCount = 0;
    std::array<double, kMaxSamples + 1> sampleValues{};  // 1..statCount
    double sampleMean = 0, sampleMax = 0, sampleMin = 0;
    double sigma = 0, ca = 0, cp = 0, cpk = 0;
    QString upperLimit = SpecLimits::kNone;
    QString lowerLimit = SpecLimits::kNone;
    QString specCenter = SpecLimits::kNone;
    bool stopRequested = false;
    int editRow = 0, editColumn = 0;
    std::vector<int> stepStart;    // group g: parameterCache positions stepStart[g] .. stepStart[g+1]-1
    std::vector<int> groupStep;    // group g: its Test Step Index, ascending
    std::vector<ParameterRow> parameterCache{ParameterRow{}};  // 1..count
    // 1..m, ascending by StepIndex, a step's rows in the order they were
    // read, so that an item's conditions are looked up among its step's rows.
    std::vector<ParameterRow> conditionCache{ParameterRow{}};
    // The program's condition rows: those of conditionCache, and those of the
    // steps a partial read left out as far as they were counted.
    int programConditionRows = 0;
    // The program's rows found in the cache by the last read of them all (0
    // after a read of some steps' rows).
    int cachedRows = 0;
    int lastHeaderRow = 0;
    QString runCaption;
    QString testSystemHome;

    // Sets sampleValues 1..n; throws std::out_of_range beyond kMaxSamples.
    void setSample(int k, double value);
};

}  // namespace korvix
