#pragma once

#include <QStringList>

#include <functional>
#include <vector>

namespace korvix::bench {

// One whole-process run of a command: its exit status, wall time and peak
// resident memory.
struct ProcessSample {
    int status = -1;
    double seconds = 0;
    double peakMegabytes = 0;
};

// The handler of `BENCH --measure-child [--cpu N] PROGRAM ARGS...` (argv
// from PROGRAM's option on): runs the program, its output thrown away,
// pinned to processor N when given, and prints its status, wall time and
// peak resident memory. A child's peak includes the memory of the process
// it was started from (exec keeps the high-water mark), so a benchmark's
// own large heap must not be the one that starts the measured run: this
// small process, just started, is.
int measureChild(char** argv);
inline bool isMeasureChild(int argc, char** argv)
{
    return argc > 2 && QLatin1String(argv[1]) == QLatin1String("--measure-child");
}

// Runs `command` (the program first) through this benchmark's
// --measure-child, pinned to `cpu` (-1: anywhere). The environment is this
// process's. Exits the benchmark when the helper cannot be run.
ProcessSample runMeasured(const QStringList& command, int cpu = -1);

double median(std::vector<double> values);

// `runs` pairs of whole-process runs taken in turn, A B A B ...: the
// medians of each side's times and of the pairs' ratios (a ratio of one
// pair holds up to a machine whose load moves), and each side's peak.
struct PairedRuns {
    double a = 0, b = 0, ratio = 0, peakA = 0, peakB = 0;
};
PairedRuns runPairs(const std::function<ProcessSample()>& a, const std::function<ProcessSample()>& b, int runs);

// The options of the whole-process benchmarks: --runs N, --executable PATH
// (the korvix4100tools measured) and --keep (leave the test systems).
struct BenchOptions {
    int runs = 5;
    QString executable;
    bool keep = false;
};
BenchOptions ParseBenchOptions(const QStringList& arguments, int defaultRuns, const QString& defaultExecutable);

}  // namespace korvix::bench
