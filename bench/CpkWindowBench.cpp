// The Cpk run in the real window (offscreen), started by a click on Run as a
// user starts it, over the test systems of bench_cpk_logs: wall time and the
// longest stretch in which the window processed no events, with the result
// grid's view shown and repainted as the run fills it, until the window has
// screened the run's items (screened_ms: from the click until then).
#include "CpkLogSystem.h"
#include "EventGapProbe.h"

#include "app/QtDesktopServices.h"
#include "cpk/grid/DateText.h"
#include "cpk/window/frmAutoCpkKorvix.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace korvix;
using namespace korvix::bench;

namespace {

template <typename T>
T* child(QWidget& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

void CpkWindowRun(benchmark::State& state)
{
    const CpkLogSystem& system = benchCase(int(state.range(0)));
    double maxGapMs = 0;
    double screenedMs = 0;  // from the click until the screening is done
    int columns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frmAutoCpkKorvix window;
        window.show();
        child<QComboBox>(window, "Combo1")->setCurrentText(CpkLogSystem::program());
        child<QLineEdit>(window, "Text1")->setText(DateText::format(CpkLogSystem::kFirstDay));
        child<QLineEdit>(window, "Text2")->setText(DateText::format(system.lastDay()));
        QCoreApplication::processEvents();

        EventGapProbe gaps;
        state.ResumeTiming();
        gaps.start();
        QElapsedTimer sinceClick;
        sinceClick.start();
        child<QPushButton>(window, "Command2")->click();
        state.PauseTiming();
        // The items are screened after the run, while the window goes on:
        // the gaps count until their marks are in the grid.
        while (window.screeningPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        screenedMs = std::max(screenedMs, sinceClick.nsecsElapsed() / 1e6);
        gaps.stop();
        maxGapMs = std::max(maxGapMs, gaps.maxGapMs());
        columns = window.workspace().state().resultColumn;
        state.ResumeTiming();
    }
    if (columns == 0)
        state.SkipWithError("the run computed no item");
    state.counters["result_columns"] = columns;
    state.counters["max_event_gap_ms"] = maxGapMs;
    state.counters["screened_ms"] = screenedMs;
}

}  // namespace

BENCHMARK(CpkWindowRun)
    ->ArgName("case")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    korvix::installQtDesktopServices();  // as the program's windows have them
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
