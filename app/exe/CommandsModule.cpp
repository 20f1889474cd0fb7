// The commands module: `korvix4100tools COMMAND ...` on Qt Core, with no
// window code loaded (see Modules.h).
#include "app/CommandLine.h"
#include "app/exe/CommandHeap.h"
#include "app/exe/CommandWiring.h"
#include "app/exe/ModuleLoaders.h"
#include "app/exe/Modules.h"
#include "app/shares/QaPasswordMigration.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace korvix {
namespace {

QtMessageHandler defaultMessageHandler = nullptr;

// Outside a desktop session (cron, ssh, CI) Qt warns that XDG_RUNTIME_DIR is
// unset and falls back to a folder of its own, which serves a command well;
// a command promises one line on standard error when it fails, so that
// notice is not passed on.
void commandMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    defaultMessageHandler(type, context, message);
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// A command that draws (a PDF report) runs in the windows module's widget
// application, drawn off the screen, so it needs no display; every other
// one in a core application, which starts no platform and no fonts.
std::unique_ptr<QCoreApplication> startApplication(int& argc, char** argv, bool draws)
{
    if (!draws)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString error;
    const auto start = reinterpret_cast<StartDrawingApplicationFunction>(
        moduleFunction(Module::Windows, kStartDrawingApplication, &error));
    if (!start) {
        CommandLine::fail(QStringLiteral("korvix4100tools"), error, 1);
        return nullptr;
    }
    return std::unique_ptr<QCoreApplication>(start(&argc, argv));
}

}  // namespace
}  // namespace korvix

extern "C" int korvix_run_command(int* argc, char** argv)
{
    using namespace korvix;
    prepareCommandHeap();
    installModuleLoaders();
    defaultMessageHandler = qInstallMessageHandler(commandMessageHandler);
    const std::vector<CliCommand> commands = jobCommands();
    const std::unique_ptr<QCoreApplication> app =
        startApplication(*argc, argv, CommandLine::draws(argumentsOf(*argc, argv), commands));
    if (!app)
        return 1;
    // A failed move leaves the value where it was, for the next start.
    MoveQaDataPasswordToSecretStore();
    return CommandLine::run(QCoreApplication::arguments(), commands);
}
