// A Cpk run over ten stations' months against one station's month, whole
// process, over SMB on loopback: each station a Samba server of
// scripts/test-stations.sh, its share holding the benchmark month (217
// tables of 255 items, 200 records each). The runs alternate, ten stations
// then one, and the ratio is taken pair by pair. Prints the medians, the
// median ratio and each command's peak resident memory.
//
//   KX_STATION_SERVERS=10 scripts/test-stations.sh BUILD with
//   KX_STATION_RUN='BUILD/bench/bench_cpk_stations [--runs N] [--readers N] [--executable PATH]'
// (PATH: another build's korvix4100tools, measured against the same shares)
#include "ProcessRun.h"
#include "CpkLogSystem.h"
#include "app/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvix;
using namespace korvix::bench;

namespace {

constexpr int kStations = 10;

[[noreturn]] void giveUp(const QString& why)
{
    std::fprintf(stderr, "bench_cpk_stations: %s\n", qPrintable(why));
    std::exit(2);
}

QString g_executable = QStringLiteral(KORVIX_EXECUTABLE);

int runTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(g_executable, arguments);
    tool.waitForFinished(-1);
    if (tool.exitStatus() != QProcess::NormalExit)
        return -1;
    return tool.exitCode();
}

ProcessSample measured(const QStringList& arguments)
{
    const ProcessSample run = runMeasured(QStringList{g_executable} + arguments);
    // Exit 1: an item failed its limit, which is a completed run too.
    if (run.status != 0 && run.status != 1)
        giveUp(QStringLiteral("the cpk run failed (status %1): %2").arg(run.status).arg(arguments.join(QLatin1Char(' '))));
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    if (isMeasureChild(argc, argv))
        return measureChild(argv + 2);
    QCoreApplication app(argc, argv);
    int runs = 7;
    const QStringList arguments = app.arguments();
    QString readers;
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs"))
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--readers"))
            readers = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--executable"))
            g_executable = arguments[i + 1];
    }
    const QStringList ports = qEnvironmentVariable("KX_STATION_PORTS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString shares = qEnvironmentVariable("KX_STATION_SHARES");
    if (ports.size() < kStations || shares.isEmpty())
        giveUp(QStringLiteral("needs %1 Samba stations: run it through scripts/test-stations.sh with "
                              "KX_STATION_SERVERS=%1").arg(kStations));

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kxs-XXXXXX"));
    std::fprintf(stderr, "building the month below %s ...\n", qPrintable(dir.path()));
    const CpkLogSystem month(QDir(dir.path()).filePath(QStringLiteral("m")), {31, 200, 0});
    month.activate();
    if (!readers.isEmpty() && !Settings::set(QStringLiteral("StationReaders"), readers))
        giveUp(QStringLiteral("cannot set StationReaders"));
    QStringList tenStations;
    for (int i = 0; i < kStations; ++i) {
        const QString name = QString(QLatin1Char(char('a' + i)));
        const QString share = shares + QLatin1Char('/') + name + QStringLiteral("/Ventrelo");
        QDir(share + QStringLiteral("/Database")).removeRecursively();
        // Hard links: ten stations' months without ten copies of the bytes.
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), month.home() + QStringLiteral("/Database"), share})
            != 0)
            giveUp(QStringLiteral("cannot fill the share of station %1").arg(name));
        const QString label = QStringLiteral("S%1").arg(i);
        if (runTool({QStringLiteral("stations"), QStringLiteral("add"), QStringLiteral("127.0.0.1:") + ports[i],
                     QStringLiteral("--label"), label})
            != 0)
            giveUp(QStringLiteral("cannot add station %1").arg(label));
        tenStations << QStringLiteral("--station") << label;
    }
    const QStringList run{QStringLiteral("cpk"), QStringLiteral("--program"), CpkLogSystem::program(),
                          QStringLiteral("--from"), CpkLogSystem::kFirstDay.toString(Qt::ISODate), QStringLiteral("--to"),
                          month.lastDay().toString(Qt::ISODate), QStringLiteral("--sample-size"), QStringLiteral("30")};
    const QStringList one = run + tenStations.mid(0, 2);
    const QStringList ten = run + tenStations;

    // The first runs mount the shares; they stay mounted for the next.
    const ProcessSample coldTen = measured(ten);
    const ProcessSample coldOne = measured(one);
    const PairedRuns paired = runPairs([&] { return measured(ten); }, [&] { return measured(one); }, runs);
    std::printf("%-44s %9s %9s\n", "case", "median s", "peak MB");
    std::printf("%-44s %9.3f %9.1f\n", "one station's month (217 tables)", paired.b, paired.peakB);
    std::printf("%-44s %9.3f %9.1f\n", "ten stations' months (2 170 tables)", paired.a, paired.peakA);
    std::printf("first runs, shares mounted by them: one %.3f s, ten %.3f s\n", coldOne.seconds, coldTen.seconds);
    std::printf("ten / one, median of %d pairs: %.2fx (goal <= 1.5x), readers: %s\n", runs, paired.ratio,
                readers.isEmpty() ? "the default" : qPrintable(readers));
    return 0;
}
