#include "ProcessRun.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvix::bench {

int measureChild(char** argv)
{
    int cpu = -1;
    if (argv[0] && std::strcmp(argv[0], "--cpu") == 0 && argv[1]) {
        cpu = std::atoi(argv[1]);
        argv += 2;
    }
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);  // the child inherits it
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128, seconds, usage.ru_maxrss);
    return 0;
}

ProcessSample runMeasured(const QStringList& command, int cpu)
{
    QStringList arguments{QStringLiteral("--measure-child")};
    if (cpu >= 0)
        arguments << QStringLiteral("--cpu") << QString::number(cpu);
    arguments << command;
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QCoreApplication::applicationFilePath(), arguments);
    ProcessSample sample;
    long kilobytes = 0;
    if (!helper.waitForFinished(-1)
        || std::sscanf(helper.readAllStandardOutput().constData(), "%d %lf %ld", &sample.status, &sample.seconds,
                       &kilobytes) != 3) {
        std::fprintf(stderr, "cannot run %s\n", qPrintable(command.join(QLatin1Char(' '))));
        std::exit(2);
    }
    sample.peakMegabytes = double(kilobytes) / 1024.0;
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

PairedRuns runPairs(const std::function<ProcessSample()>& a, const std::function<ProcessSample()>& b, int runs)
{
    std::vector<double> as, bs, ratios;
    PairedRuns paired;
    for (int i = 0; i < runs; ++i) {
        const ProcessSample sa = a();
        const ProcessSample sb = b();
        as.push_back(sa.seconds);
        bs.push_back(sb.seconds);
        ratios.push_back(sa.seconds / sb.seconds);
        paired.peakA = std::max(paired.peakA, sa.peakMegabytes);
        paired.peakB = std::max(paired.peakB, sb.peakMegabytes);
    }
    paired.a = median(as);
    paired.b = median(bs);
    paired.ratio = median(ratios);
    return paired;
}

BenchOptions ParseBenchOptions(const QStringList& arguments, int defaultRuns, const QString& defaultExecutable)
{
    BenchOptions options{defaultRuns, defaultExecutable, arguments.contains(QStringLiteral("--keep"))};
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs"))
            options.runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--executable"))
            options.executable = arguments[i + 1];
    }
    return options;
}

}  // namespace korvix::bench
