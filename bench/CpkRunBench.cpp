// The Cpk run in process, as the window runs it, over the test systems of
// bench_cpk_logs: a month of 200 and of 2000 records per table, the month
// among 20 000 other files, a year. Wall time, the longest stretch without
// event processing and the rise of the peak resident memory from a trimmed
// heap.
#include "CpkLogSystem.h"
#include "EventGapProbe.h"

#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <string>

using namespace korvix;
using namespace korvix::bench;

namespace {

enum Case { Month, LongMonth, Crowded, Year };  // as benchCase() numbers them

long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void resetPeak()
{
    // Building the systems leaves freed heap resident; without handing it
    // back, the run reuses those pages and its own peak never shows.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void CpkRun(benchmark::State& state)
{
    const CpkLogSystem& system = benchCase(int(state.range(0)));
    double maxGapMs = 0;
    long peakDelta = 0;
    int columns = 0;
    for (auto _ : state) {
        CpkValueControls controls;
        CpkWorkspace workspace(controls);
        workspace.OpenWorkspace();
        controls.program = CpkLogSystem::program();
        controls.fromDate = CpkLogSystem::kFirstDay.toString(Qt::ISODate);
        controls.toDate = system.lastDay().toString(Qt::ISODate);
        controls.sampleSize = QStringLiteral("30");

        EventGapProbe gaps;
        resetPeak();
        const long before = peakKilobytes();
        gaps.start();
        const auto outcome = workspace.OnRunClicked();
        gaps.stop();
        maxGapMs = std::max(maxGapMs, gaps.maxGapMs());
        peakDelta = peakKilobytes() - before;
        columns = workspace.state().resultColumn;
        if (outcome != CpkWorkspace::RunOutcome::Completed)
            state.SkipWithError("the run did not complete");
    }
    state.counters["result_columns"] = columns;
    state.counters["peak_MB_over_start"] = peakDelta / 1024.0;
    state.counters["max_event_gap_ms"] = maxGapMs;
}

}  // namespace

BENCHMARK(CpkRun)
    ->ArgName("case")
    ->Arg(Month)
    ->Arg(LongMonth)
    ->Arg(Crowded)
    ->Arg(Year)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
