#include "app/Application.h"
#include "app/CliCommand.h"
#include "app/CommandLine.h"
#include "app/QtDialogs.h"
#include "app/frmMain.h"
#include "combine/CombineCommand.h"
#include "combine/frmCombineTP.h"
#include "cpk/CpkCommand.h"
#include "cpk/ProgramCache.h"
#include "cpk/frmAutoCpkKorvix.h"
#include "loadrenum/AdjustLoadCommand.h"
#include "loadrenum/frmAdjustload.h"
#include "testplan/TestPlanCommand.h"
#include "testplan/frmTestplan.h"
#include "tsdb/DemoCommand.h"
#include "tsdb/SqlCommand.h"

#include <QCoreApplication>
#include <vector>

// ---- Job wiring: one line per job, kept in this one place. ----------------
// Each job adds its headless command here, e.g. `korvix::cpkCommand(),`,
// and links its library in app/exe/CMakeLists.txt.
static std::vector<korvix::CliCommand> commands()
{
    return {
        // job commands
        korvix::cpkCommand(),
        korvix::loadrenum::adjustLoadCommand(),
        korvix::combine::combineCommand(),
        korvix::testplan::testPlanCommand(),
        korvix::tsdb::sqlCommand(),
        korvix::tsdb::demoCommand(korvix::ProgramCache::FillFromHome),
    };
}

// Each job adds its window here, e.g.
//   korvix::frmMain::setJobOpener(korvix::frmMain::Cpk, [](QWidget* parent) { ... exec(); });
static void wireJobOpeners()
{
    // job openers
    korvix::frmMain::setJobOpener(korvix::frmMain::Cpk, [](QWidget* parent) { korvix::frmAutoCpkKorvix(parent).exec(); });
    korvix::frmMain::setJobOpener(korvix::frmMain::AdjustLoad, [](QWidget* parent) { korvix::loadrenum::frmAdjustload(parent).exec(); });
    korvix::frmMain::setJobOpener(korvix::frmMain::CombineTp, [](QWidget* parent) { korvix::combine::frmCombineTP(parent).exec(); });
    korvix::frmMain::setJobOpener(korvix::frmMain::TestPlan, [](QWidget* parent) { korvix::testplan::frmTestplan(parent).exec(); });
}
// ---------------------------------------------------------------------------

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("korvix4100tools"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVIX_VERSION));

    if (argc > 1) {
        QCoreApplication app(argc, argv);
        return korvix::CommandLine::run(QCoreApplication::arguments(), commands());
    }

    korvix::Application app(argc, argv);
    korvix::QtDialogs qtDialogs;
    korvix::setDialogSeam(&qtDialogs);
    wireJobOpeners();
    korvix::frmMain window;
    window.show();
    const int status = app.exec();
    korvix::setDialogSeam(nullptr);
    return status;
}
