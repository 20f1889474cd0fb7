#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/shares/QaPasswordMigration.h"
#include "app/QtDialogs.h"
#include "app/exe/JobWiring.h"
#include "app/frmMain.h"

#include <QCoreApplication>
#include <QApplication>

#include <csignal>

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

}  // namespace

// The jobs' commands and windows are wired in app/exe/JobWiring.cpp.
int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("korvix4100tools"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVIX_VERSION));
    // Beyond the file-size limit a write fails with "File too large" and the
    // save says so, keeping the old file, instead of the process ending.
    std::signal(SIGXFSZ, SIG_IGN);

    if (argc > 1) {
        // Commands show no window; the application only gives them fonts
        // and, for the charts of a PDF report, widgets drawn off the screen,
        // so it needs no display.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        defaultMessageHandler = qInstallMessageHandler(commandMessageHandler);
        QApplication app(argc, argv);
        korvix::wireReportCharts();
        // A failed move leaves the value where it was, for the next start.
        korvix::MoveQaDataPasswordToSecretStore();
        return korvix::CommandLine::run(QCoreApplication::arguments(), korvix::jobCommands());
    }

    korvix::Application app(argc, argv);
    korvix::QtDialogs qtDialogs;
    korvix::setDialogSeam(&qtDialogs);
    korvix::wireJobOpeners();
    korvix::wireReportCharts();
    if (const QString failed = korvix::MoveQaDataPasswordToSecretStore(); !failed.isEmpty())
        korvix::showMessage(failed, korvix::MessageIcon::Warning);
    korvix::frmMain window;
    window.show();
    const int status = app.exec();
    korvix::setDialogSeam(nullptr);
    return status;
}
