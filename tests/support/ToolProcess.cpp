#include "ToolProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvix::test {

QString toolExecutable()
{
    return QStringLiteral(KORVIX_TOOL_EXECUTABLE);
}

namespace {

ToolRun runToolProcess(QProcess& process, const QStringList& arguments, const QByteArray& input)
{
    // A desktop session always has its runtime folder; without one Qt warns
    // on standard error, which the tests read line by line.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtime(QStringLiteral("/tmp/kx-run-XXXXXX"));
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(environment);
    }
    process.start(toolExecutable(), arguments);
    ToolRun run;
    if (!process.waitForStarted(30000))
        return run;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    return run;
}

}  // namespace

ToolRun runTool(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    return runToolProcess(process, arguments, input);
}

ToolRun runToolWithFileSizeLimit(const QStringList& arguments, qint64 bytes)
{
    QProcess process;
    process.setChildProcessModifier([bytes] {
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
    });
    return runToolProcess(process, arguments, {});
}

TerminalRun runOnTerminal(const QStringList& arguments, const QList<QByteArray>& answers,
                          const QByteArray& interruptOn)
{
    std::vector<QByteArray> argv8{QFile::encodeName(test::toolExecutable())};
    for (const QString& a : arguments)
        argv8.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    TerminalRun run;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    qsizetype answered = 0;
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 30000) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;  // the tool closed the terminal
        run.screen.append(buffer, n);
        // Each prompt ends in ": " and waits for its answer.
        if (answered < answers.size() && run.screen.endsWith(": ")) {
            const QByteArray line = answers[answered++] + '\n';
            if (::write(master, line.constData(), size_t(line.size())) < 0)
                break;
        }
        if (!interruptOn.isEmpty() && !run.interrupted && run.screen.contains(interruptOn)) {
            ::kill(pid, SIGINT);
            run.interrupted = true;
        }
    }
    ::close(master);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace korvix::test
