// The commands whose cost should follow what they read, not the size of
// what lies beside it, whole process and pinned to one processor, each case
// paired in the same run with its reference (A B A B ..., the ratio taken
// pair by pair):
//
//   cpk over a month, 100 programs cached       vs 1 program cached
//   cache update of 10 programs, 100 cached     vs 10 cached
//   adjust-load, 36 steps, 81 k rows            vs a full decode of its tables
//                                               (the codec alone, and the
//                                               tool's own sql reading it)
//   adjust-load, the rows over 501 steps        vs over 36 steps
//   cpk --text-file --adjust --all-items,
//     with a 20 k-row program                   vs a 166-row program
//   import-qadata of 1 M cached rows            vs the 22-row sample (peak
//                                               memory; a third of the runs,
//                                               each into a new QA database,
//                                               with a Secret Service of its
//                                               own for the sample's passwords)
//
//   bench_lookup_jobs [--runs N] [--executable PATH] [--keep] [--case TEXT]
//
// PATH defaults to the korvix4100tools built beside it (another build's may
// be given to measure it against the same systems); --case runs only the
// cases whose name holds TEXT. Prints per case the
// medians of both, the median ratio and the larger peak resident memory.
#include "CpkLogSystem.h"
#include "LargeQaFile.h"
#include "LoadProgram.h"
#include "ProcessRun.h"

#include "app/AppPaths.h"
#include "app/MFunction.h"
#include "cpk/qa/ProgramCache.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/TestSystemBuilder.h"
#include "tsdb/paradox/TableReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <sched.h>
#include <string>

using namespace korvix;
using namespace korvix::bench;

namespace {

constexpr int kLoads = 12;

// Run as `bench_lookup_jobs --decode FILE...`: reads every record of the
// tables, every field decoded; the reference an adjust-load is held to.
int decodeTables(int argc, char** argv)
{
    std::size_t fields = 0;
    for (int i = 0; i < argc; ++i) {
        auto reader = px::TableReader::open(argv[i]);
        px::Record record;
        while (reader->next(record))
            fields += record.size();
    }
    return fields > 0 ? 0 : 2;
}

// A test system of its own: the tool's files below `folder`/tool, the
// programs below `folder`/home, those named cached in the QA database.
struct JobSystem {
    QString root, home;

    JobSystem(const QString& folder, const std::vector<tsdb::ProgramDescription>& programs, const QStringList& cached)
    {
        root = QDir(folder).filePath(QStringLiteral("tool"));
        home = QDir(folder).filePath(QStringLiteral("home"));
        QDir().mkpath(root);
        activate();
        tsdb::BuildTestSystem(home, {programs, {}});
        QDir().mkpath(GetWindowsFolder());
        QFile ini(GetWindowsFolder() + QStringLiteral("/win.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            std::exit(2);
        ini.write(QStringLiteral("[Korvix]\nHome=%1\n").arg(home).toUtf8());
        ini.close();
        if (!cached.isEmpty())
            ProgramCache::FillFromHome(home, cached);
    }
    void activate() const { qputenv(AppPaths::kRootOverrideVariable, root.toLocal8Bit()); }
};

// A Cpk text file of 12 items of step 1 (Vo_1_1_<load>), 30 samples each,
// spread so that every item fails the limit and is adjusted.
QString writeTextFile(const QString& folder)
{
    std::mt19937 random(7);
    std::normal_distribution<double> value(5.0, 0.15);
    QStringList lines{QStringLiteral("Serial_No")};
    for (int l = 1; l <= kLoads; ++l)
        lines[0] += QStringLiteral(",Vo_1_1_%1").arg(l);
    for (int r = 1; r <= 30; ++r) {
        QString line = QStringLiteral("SN%1").arg(r, 4, 10, QLatin1Char('0'));
        for (int l = 1; l <= kLoads; ++l)
            line += QLatin1Char(',') + QString::number(std::round(value(random) * 10000.0) / 10000.0, 'g', 10);
        lines << line;
    }
    QString maxLine = QStringLiteral("Max"), minLine = QStringLiteral("Min");
    for (int l = 1; l <= kLoads; ++l) {
        maxLine += QStringLiteral(",5.25");
        minLine += QStringLiteral(",4.75");
    }
    lines << maxLine << minLine;
    const QString path = QDir(folder).filePath(QStringLiteral("cpk1.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(2);
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return path;
}

// The first processor this process may run on: every measured run is pinned to it.
int firstProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return -1;
}

struct Side {
    QStringList command;
    std::function<void()> activate;
    // Exit 1 is a refusal or an item failing its limit, both runs to the
    // end, unless a case says otherwise.
    int highestStatus = 1;
};

struct Paired {
    double a = 0, b = 0, ratio = 0, peak = 0;
};

Paired pair(const Side& a, const Side& b, int runs, int cpu)
{
    const auto run = [&](const Side& side) {
        side.activate();
        const ProcessSample s = runMeasured(side.command, cpu);
        if (s.status < 0 || s.status > side.highestStatus) {
            std::fprintf(stderr, "%s failed (status %d)\n", qPrintable(side.command.join(QLatin1Char(' '))),
                         s.status);
            std::exit(2);
        }
        return s;
    };
    run(a);  // warms the page cache and the loader
    run(b);
    const PairedRuns paired = runPairs([&] { return run(a); }, [&] { return run(b); }, runs);
    return {paired.a, paired.b, paired.ratio, std::max(paired.peakA, paired.peakB)};
}

}  // namespace

int main(int argc, char** argv)
{
    if (isMeasureChild(argc, argv))
        return measureChild(argv + 2);
    if (argc > 2 && std::string(argv[1]) == "--decode")
        return decodeTables(argc - 2, argv + 2);
    QCoreApplication app(argc, argv);
    const BenchOptions options = ParseBenchOptions(app.arguments(), 15, QStringLiteral(KORVIX_EXECUTABLE));
    const int runs = options.runs;
    const QString& executable = options.executable;
    const bool keep = options.keep;
    const int cpu = firstProcessor();

    // Short paths: the home goes into win.ini, which holds at most 49 characters.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kxj-XXXXXX"));
    dir.setAutoRemove(!keep);
    const auto folder = [&](const char* name) { return QDir(dir.path()).filePath(QString::fromLatin1(name)); };
    std::fprintf(stderr, "building the test systems below %s ...\n", qPrintable(dir.path()));
    const CpkLogSystem oneCached(folder("m1"), {31, 200, 0, 1});
    const CpkLogSystem tenCached(folder("m10"), {31, 200, 0, 10});
    const CpkLogSystem hundredCached(folder("m100"), {31, 200, 0, 100});
    // 81 k parameter rows over 36 steps, and as many (within 3 %) over 501.
    const JobSystem adjust(folder("a"),
                           {LoadProgram(QStringLiteral("ADJ36"), 36, kLoads, 187),
                            LoadProgram(QStringLiteral("ADJ501"), 501, kLoads, 13)},
                           {});
    const JobSystem text(folder("t"), {LimitProgram(QStringLiteral("TXTSMALL"), 4), LimitProgram(QStringLiteral("TXTLARGE"), 525)},
                         {QStringLiteral("TXTSMALL"), QStringLiteral("TXTLARGE")});
    const QString textFile = writeTextFile(text.home);

    const auto on = [](const auto& system) { return [&system] { system.activate(); }; };
    const QStringList month{executable,
                            QStringLiteral("cpk"),
                            QStringLiteral("--program"),
                            CpkLogSystem::program(),
                            QStringLiteral("--from"),
                            CpkLogSystem::kFirstDay.toString(Qt::ISODate),
                            QStringLiteral("--to"),
                            oneCached.lastDay().toString(Qt::ISODate),
                            QStringLiteral("--sample-size"),
                            QStringLiteral("30")};
    QStringList update{executable, QStringLiteral("cache"), QStringLiteral("update"), CpkLogSystem::program()};
    for (int n = 1; n < 10; ++n)
        update << CpkLogSystem::cachedCopy(n);
    const auto adjustLoad = [&](const char* program) {
        return QStringList{executable, QStringLiteral("adjust-load"), QStringLiteral("--program"),
                           QString::fromLatin1(program), QStringLiteral("--old"), QStringLiteral("1"),
                           QStringLiteral("--new"), QString::number(kLoads)};
    };
    const QString adjustFolder = tsdb::ProgramFolder(adjust.home, QStringLiteral("ADJ36"));
    const QStringList decode{QCoreApplication::applicationFilePath(), QStringLiteral("--decode"),
                             QDir(adjustFolder).filePath(QStringLiteral("Test_Step.DB")),
                             QDir(adjustFolder).filePath(QStringLiteral("4100_Func_DataValue.DB"))};
    const QStringList sqlRead{executable, QStringLiteral("sql"), adjustFolder,
                              QStringLiteral("select * from [4100_Func_DataValue.DB]")};
    const auto textRun = [&](const char* program) {
        return QStringList{executable,      QStringLiteral("cpk"),      QStringLiteral("--text-file"),
                           textFile,        QStringLiteral("--program"), QString::fromLatin1(program),
                           QStringLiteral("--adjust"), QStringLiteral("--all-items")};
    };

    // The import: a QA database of its own for every run, the passwords into
    // a Secret Service of the run's own session, with a keyring of its own.
    const QString importRoot = folder("i");
    const auto freshImport = [&importRoot] {
        QDir(importRoot).removeRecursively();
        QDir().mkpath(importRoot);
        qputenv(AppPaths::kRootOverrideVariable, importRoot.toLocal8Bit());
        qputenv("XDG_DATA_HOME", QDir(importRoot).filePath(QStringLiteral("data")).toLocal8Bit());
    };
    const QString importScript = folder("import.sh");
    {
        QFile script(importScript);
        if (!script.open(QIODevice::WriteOnly))
            std::exit(2);
        script.write("#!/bin/sh\n"
                     "exec 2>/dev/null\n"
                     "exec dbus-run-session -- sh -c 'printf bench | gnome-keyring-daemon --unlock "
                     "--components=secrets >/dev/null; exec \"$0\" import-qadata \"$1\"' \"$1\" \"$2\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString sample = QStringLiteral(KORVIX_QA_SAMPLE);
    const QString largeFile = folder("large.mdb");
    constexpr int kCopies = 45454;  // 22 * 45 455 = 1 000 010 rows
    if (!test::WriteEnlargedQaSample(sample, largeFile, kCopies))
        std::exit(2);
    const auto import = [&](const QString& file) {
        return Side{{importScript, executable, file}, freshImport, 0};
    };

    std::printf("%d runs of each, pinned to processor %d\n", runs, cpu);
    std::printf("%-52s %9s %9s %8s %9s %s\n", "case (A vs B)", "A s", "B s", "A/B", "peak MB", "goal");
    const QString only = [&] {
        const QStringList arguments = app.arguments();
        const qsizetype at = arguments.indexOf(QStringLiteral("--case"));
        return at > 0 ? arguments.value(at + 1) : QString();
    }();
    const auto report = [&](const char* name, const std::function<Paired()>& measure, const char* goal) {
        if (!QString::fromLatin1(name).contains(only))
            return;
        const Paired p = measure();
        std::printf("%-52s %9.4f %9.4f %7.2fx %9.1f %s\n", name, p.a, p.b, p.ratio, p.peak, goal);
        std::fflush(stdout);
    };
    report("cpk month: 100 programs cached vs 1",
           [&] { return pair({month, on(hundredCached)}, {month, on(oneCached)}, runs, cpu); }, "<= 1.1x");
    report("cache update 10: 100 cached vs 10 cached",
           [&] { return pair({update, on(hundredCached)}, {update, on(tenCached)}, runs, cpu); }, "<= 1.2x");
    report("adjust-load 36 steps, 81 k rows vs full decode",
           [&] { return pair({adjustLoad("ADJ36"), on(adjust)}, {decode, on(adjust)}, runs, cpu); }, "<= 2x");
    report("adjust-load 36 steps, 81 k rows vs sql select *",
           [&] { return pair({adjustLoad("ADJ36"), on(adjust)}, {sqlRead, on(adjust)}, runs, cpu); }, "");
    report("adjust-load 501 steps vs 36 steps",
           [&] { return pair({adjustLoad("ADJ501"), on(adjust)}, {adjustLoad("ADJ36"), on(adjust)}, runs, cpu); }, "<= 1.2x");
    report("cpk --text-file --adjust --all-items: 20 k vs 166 rows",
           [&] { return pair({textRun("TXTLARGE"), on(text)}, {textRun("TXTSMALL"), on(text)}, runs, cpu); }, "<= 1.2x");
    report("import-qadata 1 M rows vs the sample (peak: the 1 M)",
           [&] { return pair(import(largeFile), import(sample), std::max(3, runs / 3), cpu); },
           "peak <= 100 MB");
    return 0;
}
