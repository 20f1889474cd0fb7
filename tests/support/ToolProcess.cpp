#include "ToolProcess.h"

#include <QProcess>

namespace korvix::test {

QString toolExecutable()
{
    return QStringLiteral(KORVIX_TOOL_EXECUTABLE);
}

ToolRun runTool(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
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
