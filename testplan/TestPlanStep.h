#pragma once

#include <QString>
#include <array>

namespace korvix::testplan {

inline constexpr int kMaxSteps = 36;
inline constexpr int kMaxLoads = 12;
inline constexpr int kMaxConditions = 3;

// One input condition of a step: AC voltage, frequency and the current of
// each load, all as the test system stores them.
struct InputCondition {
    QString ACV;
    QString Hz;
    std::array<QString, kMaxLoads + 1> Load;  // [1..12]; slot 0 unused
};

// One step of a test plan: up to three input conditions and one Max/Min
// specification per load. Indexes count from 1 as the test system numbers
// loads; slot 0 of Max/Min exists because a Which_Load of 0 writes there.
struct TestPlanStep {
    int ConditionCount = 0;  // 0 (nothing to show), 1, 2 or 3
    std::array<InputCondition, kMaxConditions + 1> Cond;  // [1..3]
    QString MaxLabel;
    std::array<QString, kMaxLoads + 1> Max;  // [0..12]; slot 0 is never shown
    QString MinLabel;
    std::array<QString, kMaxLoads + 1> Min;
};

}  // namespace korvix::testplan
