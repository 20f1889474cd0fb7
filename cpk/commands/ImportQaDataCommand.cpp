#include "cpk/commands/ImportQaDataCommand.h"

#include "app/CommandLine.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/qa/QaDataImport.h"

#include <QCommandLineParser>

namespace korvix {
namespace {

constexpr int kRefused = 1;

const QString kName = QStringLiteral("import-qadata");

int fail(const QString& message, int status = kRefused)
{
    return CommandLine::fail(kName, message, status);
}

QString reportText(const QaDataImport::Report& report)
{
    QString text = QStringLiteral("TestInfor: %1 station(s) imported, %2 password(s) moved into the Secret Service\n")
                       .arg(report.stations)
                       .arg(report.passwordsMoved);
    text += QStringLiteral("TPInformation: %1 program(s) imported, %2 row(s)%3\n")
                .arg(report.programs.size())
                .arg(report.programRows)
                .arg(report.programs.isEmpty() ? QString()
                                               : QStringLiteral(": ") + report.programs.join(QStringLiteral(", ")));
    if (!report.replacedStations.isEmpty())
        text += QStringLiteral("replaced stations: %1\n").arg(report.replacedStations.join(QStringLiteral(", ")));
    if (!report.replacedPrograms.isEmpty())
        text += QStringLiteral("replaced programs: %1\n").arg(report.replacedPrograms.join(QStringLiteral(", ")));
    return text;
}

int run(const QStringList& arguments)
{
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral(
            "Copies the station list TestInfor and the program cache TPInformation of a QA database of the "
            "original Windows tool (an Access file, QAData.mdb) into this tool's QA database, in one transaction. "
            "Station passwords are moved into the Secret Service, never into the QA database. The Access file "
            "is only read."));
        parser.addHelpOption();
        parser.addPositionalArgument(QStringLiteral("FILE.mdb"), QStringLiteral("The Access QA database."));
        const QCommandLineOption replace(
            QStringLiteral("replace"),
            QStringLiteral("Replace stations (by address) and cached programs (by name) that the QA database holds "
                           "already; without it they make the import refuse, with nothing changed."));
        parser.addOption(replace);
        const QString trailer = QStringLiteral(
            "\nNames and addresses are compared without regard to case. Rows without an IP or a TPName are left "
            "out and named on standard error, as are stations whose address cannot be connected as it stands.\n"
            "Exit status 1 when the import was refused; nothing was changed then.\n");
        if (const auto status =
                CommandLine::parseCommand(parser, arguments, kName, CommandLine::Positionals::Allowed, trailer))
            return *status;
        if (parser.positionalArguments().size() != 1)
            return fail(QStringLiteral("give exactly one Access file (try --help)"), CommandLine::kUsageError);
        const QaDataImport::Report report =
            QaDataImport::Import(parser.positionalArguments().first(), parser.isSet(replace));
        for (const QString& warning : report.warnings)
            CommandLine::fail(kName, QStringLiteral("warning: ") + warning, 0);
        CommandLine::print(reportText(report));
        return 0;
    } catch (const tsdb::DataError& e) {
        return fail(e.description());
    } catch (const std::exception& e) {
        // The Secret Service refused a password; the import was undone.
        return fail(ErrorDescription(e) + QStringLiteral("; nothing was imported"));
    }
}

}  // namespace

CliCommand importQaDataCommand()
{
    return {kName, QStringLiteral("import the stations and the program cache of a QAData.mdb"), &run};
}

}  // namespace korvix
