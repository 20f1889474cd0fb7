#include "combine/CombineCommand.h"

#include "app/CommandLine.h"
#include "app/MFunction.h"
#include "combine/CombineSummary.h"
#include "combine/CombineTestPrograms.h"
#include "combine/ItemEntry.h"

#include <QCommandLineParser>
#include <QTextStream>
#include <cstdio>
#include <exception>

namespace korvix::combine {
namespace {

constexpr int kRefused = 1;
constexpr int kPartly = 3;  // some of the chosen steps were not copied
constexpr int kLargestEntryNumber = 99;  // entries carry two digits

const QString kName = QStringLiteral("combine");

int fail(const QString& message, int status = kRefused)
{
    return CommandLine::fail(kName, message, status);
}

int report(const CombineTestPrograms::Result& result, const CombineTestPrograms::Request& request, bool dryRun)
{
    QTextStream out(stdout);
    int rows = 0;
    for (const auto& c : result.copies) {
        out << "step " << c.copy.source << " \"" << c.name << "\" of " << request.source << " -> step "
            << c.copy.target << " of " << request.receiving << " with " << c.parameterRows << " parameter row(s)\n";
        rows += c.parameterRows;
    }
    out << (dryRun ? "dry run: nothing written; " : "") << result.copies.size() << " step(s) and " << rows
        << " parameter row(s) " << (dryRun ? "would be appended" : "appended") << "\n";
    out.flush();
    const CombinePlan& plan = result.plan;
    if (const QString missing = MissingStepText(result, request); !missing.isEmpty())
        return fail(missing, kPartly);
    if (plan.overLimit) {
        if (dryRun)  // a real run has shown the message itself
            std::fprintf(stderr, "test items over 36\n");
        return kPartly;
    }
    return 0;
}

int run(const QStringList& arguments)
{
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral(
            "Appends chosen steps of one test program, with all their parameter rows, to another."));
        parser.addHelpOption();
        const QCommandLineOption into(QStringLiteral("into"), QStringLiteral("The receiving test program."),
                                      QStringLiteral("NAME"));
        const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("The source test program."),
                                      QStringLiteral("NAME"));
        const QCommandLineOption steps(QStringLiteral("steps"),
                                       QStringLiteral("The source steps to append, in order (e.g. 3,1,5)."),
                                       QStringLiteral("LIST"));
        const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                        QStringLiteral("Validate and print what would change; write nothing."));
        parser.addOptions({into, from, steps, dryRun});
        const QString exitStatuses = QStringLiteral(
            "Exit status: 0 all copied, 1 refused or failed (nothing written), 2 a usage error, "
            "3 the steps from the first missing one or beyond step 36 not copied.\n");
        if (const auto status = CommandLine::parseCommand(parser, arguments, kName,
                                                          CommandLine::Positionals::Refused, exitStatuses))
            return *status;

        CombineTestPrograms::Request request;
        request.receiving = parser.value(into);
        request.source = parser.value(from);
        request.home = GetTestSystemHome();
        if (request.receiving.trimmed().isEmpty() || request.source.trimmed().isEmpty())
            return fail(QStringLiteral("--into NAME and --from NAME are required"), CommandLine::kUsageError);
        if (request.receiving.trimmed() == request.source.trimmed())
            return fail(QStringLiteral("the receiving and the source program must differ"),
                        CommandLine::kUsageError);
        const QStringList numbers = parser.value(steps).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (numbers.isEmpty())
            return fail(QStringLiteral("--steps LIST is required"), CommandLine::kUsageError);
        for (const QString& text : numbers) {
            bool ok = false;
            const int number = text.trimmed().toInt(&ok);
            if (!ok || number < 1 || number > kLargestEntryNumber)
                return fail(QStringLiteral("'%1' is not a step number (1 to %2)").arg(text).arg(kLargestEntryNumber),
                            CommandLine::kUsageError);
            request.chosen << FormatItemEntry(number, QString());
        }

        CombineTestPrograms combine;
        const bool dry = parser.isSet(dryRun);
        const CombineTestPrograms::Result result = combine.Run(request, dry);
        switch (result.outcome) {
        case CombineTestPrograms::Outcome::Planned:
        case CombineTestPrograms::Outcome::Done:
            return report(result, request, dry);
        case CombineTestPrograms::Outcome::Stopped:
            return fail(QStringLiteral("the program %1 has no step table rows or cannot be opened; nothing was copied")
                            .arg(request.receiving));
        case CombineTestPrograms::Outcome::Refused:
        case CombineTestPrograms::Outcome::Failed:
            return CommandLine::refuse(kName, kRefused);
        }
        return kRefused;
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace

CliCommand combineCommand()
{
    return {QStringLiteral("combine"),
            QStringLiteral("append chosen steps of one test program to another"), &run};
}

}  // namespace korvix::combine
