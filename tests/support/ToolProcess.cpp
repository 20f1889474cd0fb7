#include "ToolProcess.h"

#include <QProcess>
#include <QTemporaryDir>

namespace korvix::test {

QString toolExecutable()
{
    return QStringLiteral(KORVIX_TOOL_EXECUTABLE);
}

ToolRun runTool(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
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

}  // namespace korvix::test
