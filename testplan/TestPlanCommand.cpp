#include "testplan/TestPlanCommand.h"

#include "app/CommandLine.h"
#include "app/DsnRegistry.h"
#include "app/MFunction.h"
#include "testplan/TestPlan.h"
#include "testplan/TestPlanFiles.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <vector>

namespace korvix::testplan {
namespace {

constexpr int kFailed = 1;

const QString kName = QStringLiteral("testplan");

int fail(const QString& message, int status = kFailed)
{
    return CommandLine::fail(kName, message, status);
}

int run(const QStringList& arguments)
{
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral(
            "Builds the test plan of a test program: printed as a table, or saved as a workbook (a FILE whose name "
            "ends in \".txt\" gets the tab-separated text form; one ending in \".xls\" is saved with \".xlsx\")."));
        parser.addHelpOption();
        const QCommandLineOption program(QStringLiteral("program"),
                                         QStringLiteral("The test program of that name below the test-system home."),
                                         QStringLiteral("NAME"));
        const QCommandLineOption folder(QStringLiteral("folder"), QStringLiteral("The test program in folder DIR."),
                                        QStringLiteral("DIR"));
        const QCommandLineOption save(QStringLiteral("save"), QStringLiteral("Write the test plan to FILE."),
                                      QStringLiteral("FILE"));
        parser.addOptions({program, folder, save});
        if (const auto status = CommandLine::parseCommand(parser, arguments, kName))
            return *status;
        if (parser.isSet(program) == parser.isSet(folder))
            return fail(QStringLiteral("give either --program NAME or --folder DIR"), CommandLine::kUsageError);
        if (parser.isSet(save) && parser.value(save).isEmpty())
            return fail(QStringLiteral("--save needs a file name"), CommandLine::kUsageError);

        QString what;
        if (parser.isSet(program)) {
            what = parser.value(program);
            if (!tsdb::OpenTestProgram(QString(), what, GetTestSystemHome()))
                return fail(QStringLiteral("cannot open the test program %1").arg(what));
        } else {
            const QFileInfo dir(parser.value(folder));
            what = dir.absoluteFilePath();
            if (!dir.isDir())
                return fail(QStringLiteral("%1 is not a folder").arg(parser.value(folder)));
            if (!RegisterParadoxDsn(QStringLiteral("KorvixTemp"), what + QLatin1Char('/'), QString()))
                return fail(QStringLiteral("cannot open the test program in %1").arg(what));
        }

        TestPlan plan;
        switch (plan.BuildTestPlan()) {
        case TestPlan::Outcome::Built:
            break;
        case TestPlan::Outcome::NoSteps:
            return fail(QStringLiteral("the test program %1 has no steps; no test plan was built").arg(what));
        case TestPlan::Outcome::Failed:
        case TestPlan::Outcome::Refused:
            return CommandLine::refuse(kName, kFailed);
        }
        if (parser.isSet(save)) {
            const QString file = TestPlanFileName(parser.value(save));
            if (!SaveTestPlanFile(plan.state(), file))
                return kFailed;
            CommandLine::print(QStringLiteral("%1 written to %2\n")
                      .arg(IsTextFormName(file) ? QStringLiteral("Test-plan text") : QStringLiteral("Test-plan workbook"),
                           file));
            return 0;
        }
        CommandLine::print(plan.caption() + QStringLiteral("\n\n") + AlignedText(plan.grid()));
        return 0;
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace

QString AlignedText(const GridModel& grid)
{
    std::vector<qsizetype> widths(std::size_t(grid.cols()), 0);
    for (int row = 0; row < grid.rows(); ++row)
        for (int col = 0; col < grid.cols(); ++col)
            widths[std::size_t(col)] = std::max(widths[std::size_t(col)], grid.textAt(row, col).size());
    QString text;
    for (int row = 0; row < grid.rows(); ++row) {
        QString line;
        for (int col = 0; col < grid.cols(); ++col) {
            if (col > 0)
                line += QStringLiteral("  ");
            line += grid.textAt(row, col).leftJustified(widths[std::size_t(col)]);
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}

CliCommand testPlanCommand()
{
    return {QStringLiteral("testplan"), QStringLiteral("build the test plan of a test program, print or save it"),
            &run};
}

}  // namespace korvix::testplan
