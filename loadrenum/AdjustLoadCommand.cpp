#include "loadrenum/AdjustLoadCommand.h"

#include "app/CommandLine.h"
#include "app/DisplayText.h"
#include "app/MFunction.h"
#include "loadrenum/RenumberLoad.h"
#include "loadrenum/RenumberSummary.h"
#include "tsdb/LoadNumberText.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QCommandLineParser>
#include <exception>

namespace korvix::loadrenum {
namespace {

constexpr int kRefused = 1;

const QString kName = QStringLiteral("adjust-load");

int fail(const QString& message, int status = kRefused)
{
    return CommandLine::fail(kName, message, status);
}

void appendQuoted(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    out += text;
    out += QLatin1Char('"');
}

// Built as one text and printed at once: a program's report runs to
// thousands of lines, which a stream would format piece by piece.
void printReport(const RenumberLoad::Result& result, bool dryRun)
{
    QString out;
    for (const RenumberLoad::StepReport& step : result.steps) {
        const auto& swaps = step.exchange.swaps;
        out += QLatin1String("step ") + QString::number(step.exchange.step) + QLatin1String(": ")
             + QString::number(swaps.size()) + QLatin1String(" row pair(s) ")
             + (dryRun ? QLatin1String("to exchange") : QLatin1String("exchanged")) + QLatin1Char('\n');
        out.reserve(out.size() + qsizetype(swaps.size()) * 96);
        for (const auto& swap : swaps) {
            const LoadRow& a = step.rows[std::size_t(swap.first)];
            const LoadRow& b = step.rows[std::size_t(swap.second)];
            out += QLatin1String("  page ") + QString::number(a.page) + QLatin1String(", place ")
                 + QString::number(a.place) + QLatin1String(": load ") + QString::number(a.loadNo) + QLatin1Char(' ');
            appendQuoted(out, a.name);
            out += QLatin1String(" = ");
            appendQuoted(out, a.value);
            out += QLatin1String("  <->  load ") + QString::number(b.loadNo) + QLatin1Char(' ');
            appendQuoted(out, b.name);
            out += QLatin1String(" = ");
            appendQuoted(out, b.value);
            out += QLatin1Char('\n');
        }
        if (!step.exchange.unpairedRows.empty())
            out += QLatin1String("  ") + QString::number(step.exchange.unpairedRows.size()) + QLatin1String(" row(s) of load ")
                 + QString::number(result.oldLoad)
                 + QLatin1String(" end the step without partner rows and stay as they are\n");
        for (const WhichLoadChange& change : step.whichLoad) {
            out += QLatin1String("  Which_Load ");
            appendQuoted(out, change.before);
            out += dryRun ? QLatin1String(" to become ") : QLatin1String(" became ");
            appendQuoted(out, change.after);
            out += QLatin1Char('\n');
        }
    }
    out += RenumberSummary(result) + QLatin1Char('\n');
    // UTF-8, as the standard output's text stream wrote it.
    CommandLine::print(out.toUtf8());
}

int run(const QStringList& arguments)
{
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral(
            "Exchanges the parameter names and values of two load numbers throughout a test program."));
        parser.addHelpOption();
        const QCommandLineOption program(QStringLiteral("program"), QStringLiteral("The test program."),
                                         QStringLiteral("NAME"));
        const QCommandLineOption oldLoad(QStringLiteral("old"), QStringLiteral("The old load number."),
                                         QStringLiteral("O"));
        const QCommandLineOption newLoad(QStringLiteral("new"),
                                         QStringLiteral("The new load number (greater than the old one)."),
                                         QStringLiteral("N"));
        const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                        QStringLiteral("Validate and print what would change; write nothing."));
        parser.addOptions({program, oldLoad, newLoad, dryRun});
        if (const auto status = CommandLine::parseCommand(parser, arguments, kName))
            return *status;
        const QString name = parser.value(program).trimmed();
        if (name.isEmpty())
            return fail(QStringLiteral("--program NAME is required"), CommandLine::kUsageError);
        const auto o = tsdb::ParseLoadNumber(parser.value(oldLoad));
        if (!o)
            return fail(QStringLiteral("--old needs a load number"), CommandLine::kUsageError);
        const auto n = tsdb::ParseLoadNumber(parser.value(newLoad));
        if (!n)
            return fail(QStringLiteral("--new needs a load number"), CommandLine::kUsageError);
        if (*n <= *o)
            return fail(QStringLiteral("the new load number must be greater than the old one"),
                        CommandLine::kUsageError);
        // A name with control characters is no program's; refused on one line.
        if (escapedName(name) != name || !tsdb::OpenTestProgram(QString(), name, GetTestSystemHome()))
            return fail(QStringLiteral("cannot open the test program %1").arg(escapedName(name)));

        RenumberLoad renumber;
        const bool dry = parser.isSet(dryRun);
        const RenumberLoad::Result result = renumber.Run(*o, *n, dry);
        switch (result.outcome) {
        case RenumberLoad::Outcome::Planned:
        case RenumberLoad::Outcome::Done:
            printReport(result, dry);
            return 0;
        case RenumberLoad::Outcome::Stopped:
            return fail(QStringLiteral("the program %1 has no steps; nothing was changed").arg(escapedName(name)));
        case RenumberLoad::Outcome::Refused:
        case RenumberLoad::Outcome::Failed:
            return CommandLine::refuse(kName, kRefused);
        }
        return kRefused;
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace

CliCommand adjustLoadCommand()
{
    return {QStringLiteral("adjust-load"),
            QStringLiteral("exchange two load numbers throughout a test program"), &run};
}

}  // namespace korvix::loadrenum
