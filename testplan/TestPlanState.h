#pragma once

#include "testplan/TestPlanStep.h"

#include <QString>
#include <array>

namespace korvix::testplan {

// What the Test Plan window knows about the program it built last. Every
// build that finds steps starts from an empty state, so fields a step's
// family does not write stay empty. Indexes count from 1; slot 0 is unused.
struct TestPlanState {
    int StepCount = 0;
    std::array<QString, kMaxSteps + 1> StepName;
    std::array<QString, kMaxSteps + 1> StepNote;
    int LoadCount = 0;  // N; at most kMaxLoads
    QString ModelName;
    std::array<QString, kMaxLoads + 1> LoadName;
    std::array<TestPlanStep, kMaxSteps + 1> Steps;

    // "Name(Note)", the step's title wherever it is shown.
    QString title(int step) const { return StepName[step] + QLatin1Char('(') + StepNote[step] + QLatin1Char(')'); }
};

}  // namespace korvix::testplan
