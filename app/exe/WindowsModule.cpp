// The windows module: the main window and the widget application of a
// command that draws (see Modules.h).
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/QtDesktopServices.h"
#include "app/QtDialogs.h"
#include "app/exe/JobWiring.h"
#include "app/exe/ModuleLoaders.h"
#include "app/frmMain.h"
#include "app/shares/QaPasswordMigration.h"

#include <QApplication>

extern "C" int korvix_open_main_window(int* argc, char** argv)
{
    using namespace korvix;
    Application app(*argc, argv);
    QtDialogs qtDialogs;
    setDialogSeam(&qtDialogs);
    installModuleLoaders();
    wireJobOpeners();
    wireReportCharts();
    if (const QString failed = MoveQaDataPasswordToSecretStore(); !failed.isEmpty())
        showMessage(failed, MessageIcon::Warning);
    frmMain window;
    window.show();
    const int status = app.exec();
    setDialogSeam(nullptr);
    return status;
}

extern "C" QCoreApplication* korvix_start_drawing_application(int* argc, char** argv)
{
    auto* app = new QApplication(*argc, argv);
    korvix::installQtDesktopServices();
    korvix::wireReportCharts();
    return app;
}
