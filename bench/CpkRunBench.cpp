// The Cpk run over a month of logs: 31 days x 7 parts of 255 columns,
// sample size 30. A run reads only the records it can use, so 2000 records
// per table must cost about what 200 do (wall time and peak memory). Also
// the longest stretch without event processing during the run.
#include "app/AppPaths.h"
#include "app/DsnRegistry.h"
#include "app/MFunction.h"
#include "cpk/CpkValueControls.h"
#include "cpk/CpkWorkspace.h"
#include "cpk/ProgramCache.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/TestSystemBuilder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>

using namespace korvix;

namespace {

constexpr int kDays = 31;
constexpr int kParts = 7;
constexpr int kColumns = 255;
const QDate kFirstDay(2026, 1, 1);

// Column c of part p: item Vo_1_<step>_<load> with 12 loads per step.
QString itemName(int part, int c)
{
    const int item = (part - 1) * kColumns + c;
    return QStringLiteral("Vo_1_%1_%2").arg(item / 12 + 1).arg(item % 12 + 1);
}

// One test system per record count, kept for the whole process.
class Month {
public:
    explicit Month(int records)
    {
        home = QDir(dir.path()).filePath(QStringLiteral("home"));
        const QString tool = QDir(dir.path()).filePath(QStringLiteral("tool"));
        qputenv(AppPaths::kRootOverrideVariable, tool.toLocal8Bit());

        tsdb::TestSystemDescription description;
        tsdb::ProgramDescription program;
        program.name = QStringLiteral("MONTH");
        program.parameters = tsdb::ProgramLevelRows(QStringLiteral("MONTH"),
                                                    {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "L10", "L11", "L12"});
        const int steps = (kParts * kColumns) / 12 + 1;
        for (int s = 1; s <= steps; ++s) {
            program.steps.push_back(tsdb::StepDescription{QStringLiteral("Step %1").arg(s), QString()});
            program.parameters.push_back({s, 1, 0, 0, QStringLiteral("Vin"), 0, QStringLiteral("230")});
            program.parameters.push_back({s, 1, 1, 0, QStringLiteral("Fin"), 0, QStringLiteral("50")});
            for (int l = 1; l <= 12; ++l) {
                program.parameters.push_back({s, 1, 2, 0, QStringLiteral("IR1"), l, QStringLiteral("1")});
                program.parameters.push_back({s, 1, 3, 0, QStringLiteral("Vo_Max"), l, QStringLiteral("5.25")});
                program.parameters.push_back({s, 1, 4, 0, QStringLiteral("Vo_Min"), l, QStringLiteral("4.75")});
            }
        }
        description.programs.push_back(std::move(program));
        // Every day holds the same records: the first day's tables are built, then copied.
        std::mt19937 random(records);
        std::normal_distribution<double> value(5.0, 0.05);
        for (int part = 1; part <= kParts; ++part) {
            tsdb::LogTableDescription log;
            log.program = QStringLiteral("MONTH");
            log.day = kFirstDay;
            log.part = part;
            for (int c = 0; c < kColumns; ++c)
                log.columns << itemName(part, c);
            for (int r = 0; r < records; ++r) {
                std::vector<QVariant> row;
                row.reserve(kColumns);
                for (int c = 0; c < kColumns; ++c)
                    row.push_back(value(random));
                log.rows.push_back(std::move(row));
            }
            description.logs.push_back(std::move(log));
        }
        tsdb::BuildTestSystem(home, description);
        QDir().mkpath(GetWindowsFolder());
        QFile ini(GetWindowsFolder() + QStringLiteral("/win.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Korvix]\nHome=%1\n").arg(home).toUtf8());
        ini.close();
        ProgramCache::FillFromHome(home, {QStringLiteral("MONTH")});

        const auto logFile = [&](int day, int part) {
            return QStringLiteral("%1MONTH_%2_%3.db")
                .arg(tsdb::LogFolder(home), kFirstDay.addDays(day).toString(QStringLiteral("yyyyMMdd")))
                .arg(part);
        };
        for (int part = 1; part <= kParts; ++part)
            for (int d = 1; d < kDays; ++d)
                QFile::copy(logFile(0, part), logFile(d, part));
    }

    QTemporaryDir dir;
    QString home;
};

Month& month(int records)
{
    static std::map<int, std::unique_ptr<Month>> months;
    auto& m = months[records];
    if (!m)
        m = std::make_unique<Month>(records);
    qputenv(AppPaths::kRootOverrideVariable,
            QDir(m->dir.path()).filePath(QStringLiteral("tool")).toLocal8Bit());
    return *m;
}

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
    // Building the month leaves freed heap resident; without handing it back,
    // the run reuses those pages and its own peak never shows.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void CpkRun(benchmark::State& state)
{
    // Builds the month on first use and points the tool's root at it.
    month(int(state.range(0)));
    double maxGapMs = 0;
    long peakDelta = 0;
    int columns = 0;
    for (auto _ : state) {
        CpkValueControls controls;
        CpkWorkspace workspace(controls);
        workspace.OpenWorkspace();
        controls.program = QStringLiteral("MONTH");
        controls.fromDate = kFirstDay.toString(Qt::ISODate);
        controls.toDate = kFirstDay.addDays(kDays - 1).toString(Qt::ISODate);
        controls.sampleSize = QStringLiteral("30");

        // A zero-interval timer fires on every pass of event processing.
        QElapsedTimer sinceEvents;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            maxGapMs = std::max(maxGapMs, sinceEvents.nsecsElapsed() / 1e6);
            sinceEvents.restart();
        });
        probe.start();
        QCoreApplication::processEvents();
        resetPeak();
        const long before = peakKilobytes();
        sinceEvents.start();
        const auto outcome = workspace.OnRunClicked();
        maxGapMs = std::max(maxGapMs, sinceEvents.nsecsElapsed() / 1e6);
        probe.stop();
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

BENCHMARK(CpkRun)->Arg(200)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
