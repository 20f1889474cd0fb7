#include "app/exe/JobWiring.h"

#include "app/frmMain.h"
#include "combine/CombineCommand.h"
#include "combine/frmCombineTP.h"
#include "cpk/commands/CacheCommand.h"
#include "cpk/chartview/ChartImage.h"
#include "cpk/commands/CpkCommand.h"
#include "cpk/commands/ImportQaDataCommand.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/commands/StationsCommand.h"
#include "cpk/window/frmAutoCpkKorvix.h"
#include "loadrenum/AdjustLoadCommand.h"
#include "loadrenum/frmAdjustload.h"
#include "testplan/TestPlanCommand.h"
#include "testplan/frmTestplan.h"
#include "tsdb/DemoCommand.h"
#include "tsdb/SqlCommand.h"

namespace korvix {

// One line per job; its library is linked in app/exe/CMakeLists.txt.
std::vector<CliCommand> jobCommands()
{
    return {
        cpkCommand(),
        cacheCommand(),
        stationsCommand(),
        importQaDataCommand(),
        loadrenum::adjustLoadCommand(),
        combine::combineCommand(),
        testplan::testPlanCommand(),
        tsdb::sqlCommand(),
        tsdb::demoCommand(ProgramCache::FillFromHome),
    };
}

void wireReportCharts()
{
    InstallChartPages();
}

// One line per job window: create it over `parent` and return when it closes.
void wireJobOpeners()
{
    frmMain::setJobOpener(frmMain::Cpk, [](QWidget* parent) { frmAutoCpkKorvix(parent).exec(); });
    frmMain::setJobOpener(frmMain::AdjustLoad, [](QWidget* parent) { loadrenum::frmAdjustload(parent).exec(); });
    frmMain::setJobOpener(frmMain::CombineTp, [](QWidget* parent) { combine::frmCombineTP(parent).exec(); });
    frmMain::setJobOpener(frmMain::TestPlan, [](QWidget* parent) { testplan::frmTestplan(parent).exec(); });
}

}  // namespace korvix
