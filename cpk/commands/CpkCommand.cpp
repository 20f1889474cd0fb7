/*
 * Runs the Cpk calculation of the window from the command line and prints or saves its result. The
 * run checks its options first, copies them into a set of control values, and lets the workspace
 * compute from these; the workspace and the run share those values in both directions, so they are
 * filled in after opening and read again after the run. An optional trend comes before the main
 * run, and an optional adjustment of samples after it, so that printing, analysis and saving see
 * the final grid. A second entry point parses the same options beforehand, only to tell whether a
 * run will draw a PDF.
 */
#include "cpk/commands/CpkCommand.h"

#include "app/CommandLine.h"
#include "app/MFunction.h"
#include "app/Settings.h"
#include "cpk/charts/CapabilityChartData.h"
#include "cpk/export/CapabilityFigures.h"
#include "cpk/export/CapabilityReport.h"
#include "cpk/export/CpkSave.h"
#include "cpk/export/PdfReportWriter.h"
#include "cpk/export/TextTable.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/grid/DateText.h"
#include "cpk/grid/NumberText.h"
#include "cpk/workspace/SampleAdjustment.h"
#include "cpk/workspace/TrendRun.h"

#include <QCommandLineParser>
#include <QDate>
#include <QJsonObject>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace korvix {
namespace {

const QString kName = QStringLiteral("cpk");

int fail(const QString& message, int status)
{
    return CommandLine::fail(kName, message, status);
}

// Exit statuses beside 0 (no failed verdict), 1 (the verdict is a failure) and the usage error: 3
// means there is no complete result to judge, 4 that the result exists and was printed but a file
// asked for could not be written. Scripts can tell the cases apart, so keep the numbers apart too.
constexpr int kNoResult = 3;
constexpr int kSaveFailed = 4;

enum class ResultForm { Text, Csv, Json };

// The comparison is exact, so "CSV" in capitals gives no form. The caller turns the empty value
// into a usage error instead of falling back to text, which would hand a script something it
// cannot read.
std::optional<ResultForm> resultFormOf(const QString& text)
{
    if (text == QLatin1String("text"))
        return ResultForm::Text;
    if (text == QLatin1String("csv"))
        return ResultForm::Csv;
    if (text == QLatin1String("json"))
        return ResultForm::Json;
    return std::nullopt;
}

// The result on standard output. Machine forms hold nothing but their data;
// the adjustment's count is then a member of the JSON.
void printResult(ResultForm form, const GridModel& grid, const std::vector<ItemCapability>& items,
                 const QString& verdict, int adjusted, const QJsonObject& extra)
{
    switch (form) {
    case ResultForm::Text:
        // A negative count stands for a run without --adjust, which prints no such line. Zero is a
        // real answer: it prints "Adjusted 0 samples", and one prints "Adjusted 1 sample".
        if (adjusted >= 0)
            CommandLine::print(QStringLiteral("Adjusted %1 sample%2\n").arg(adjusted).arg(adjusted == 1 ? "" : "s"));
        CommandLine::print(CpkResultText(grid));
        CommandLine::print(verdict + QLatin1Char('\n'));
        return;
    case ResultForm::Csv:
        // The CSV carries neither the verdict nor the adjustment count; a caller of this form
        // learns of a failed limit from the exit status.
        CommandLine::print(CapabilityCsv(grid, items));
        return;
    case ResultForm::Json:
        CommandLine::print(CapabilityJson(grid, items, verdict, extra));
        return;
    }
}

// The grids of a run that has printed them (tens of thousands of texts)
// are handed to the process's end instead of being freed text by text as
// the command returns. They stay reachable through the pointer, so leak
// checkers count them as in use; a later run in the same process (the
// tests) frees the ones before.
void handToTheExit(CpkWorkspace& workspace)
{
    struct RunGrids {
        GridModel shown, input;
    };
    static RunGrids* kept = nullptr;
    delete kept;
    // The exchange leaves empty grids in the workspace, so its destructor has no cells left to
    // free. Nothing may read the workspace's grids after this call.
    kept = new RunGrids{std::exchange(workspace.dataShow(), GridModel()), std::exchange(workspace.dataInput(), GridModel())};
    // The kept grids outlive the workspace and its controls, so they must not hold on to an
    // observer that could end before them.
    kept->shown.setObserver(nullptr);
    kept->input.setObserver(nullptr);
}

// The options of `cpk`, for its run and for the question whether a run
// draws charts.
struct CpkOptions {
    QCommandLineOption program{QStringLiteral("program"), QStringLiteral("The test program."),
                               QStringLiteral("NAME")};
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("First day of the logs."),
                            QStringLiteral("YYYY-MM-DD")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("Last day of the logs."),
                          QStringLiteral("YYYY-MM-DD")};
    QCommandLineOption sampleSize{QStringLiteral("sample-size"),
                                  QStringLiteral("Samples per item (default: the window's setting, 30)."),
                                  QStringLiteral("N")};
    QCommandLineOption limit{QStringLiteral("limit"),
                             QStringLiteral("Cpk limit (default: the window's setting, 1.33)."),
                             QStringLiteral("X")};
    QCommandLineOption textFile{
        QStringLiteral("text-file"),
        QStringLiteral("Computes every column of this Cpk text file instead of the logs (the program, when "
                       "given, supplies the step conditions)."),
        QStringLiteral("FILE")};
    QCommandLineOption series{
        QStringLiteral("series"),
        QStringLiteral("The text file (NAME1.txt) is one of the series NAME1.txt to NAME10.txt; all found "
                       "are read side by side.")};
    QCommandLineOption save{
        QStringLiteral("save"),
        QStringLiteral("Also saves the result grid: FILE.xlsx (or .xls, written as .xlsx) a workbook, FILE.txt "
                       "the text dump, FILE.pdf the report. Exit status 4 when it cannot be written."),
        QStringLiteral("FILE")};
    QCommandLineOption formulas{
        QStringLiteral("formulas"),
        QStringLiteral("The workbook computes the first item's statistics with formulas (\"Save Cpk as Value\" "
                       "unchecked).")};
    QCommandLineOption adjust{
        QStringLiteral("adjust"),
        QStringLiteral("Adjusts the samples of the first failing item toward the limit before printing and "
                       "saving (adjusted cells are yellow in a saved workbook or report), and tells how many "
                       "samples changed.")};
    QCommandLineOption allItems{
        QStringLiteral("all-items"),
        QStringLiteral("With --adjust: every failing item, not only the first. With --report: a page for every "
                       "item, not only the failing ones.")};
    QCommandLineOption format{
        QStringLiteral("format"),
        QStringLiteral("How the result is printed: text (the aligned grid, the default), csv or json (the grid "
                       "and every capability figure of every item in full precision, for scripts)."),
        QStringLiteral("FORM")};
    QCommandLineOption report{
        QStringLiteral("report"),
        QStringLiteral("Also writes the capability report FILE.pdf: the screening table of all items worst "
                       "first, then a page of figures and charts per failing item. Exit status 4 when it cannot "
                       "be written."),
        QStringLiteral("FILE.pdf")};
    QCommandLineOption confidence{
        QStringLiteral("confidence"),
        QStringLiteral("Confidence level of the bounds of Cp, Cpk, Pp and Ppk (default: the setting "
                       "CapabilityConfidence, else 0.95; the one-sided lower bound has the same level)."),
        QStringLiteral("LEVEL")};

    QCommandLineOption station{
        QStringLiteral("station"),
        QStringLiteral("Reads the logs of this station (its label, its address, or Localhost) instead of the local "
                       "test system's. Given more than once, the stations are read together, in parallel: samples "
                       "are taken in date order and, within a day, in the order the stations are given, up to the "
                       "sample size; the figures per station and whether they differ follow the grid."),
        QStringLiteral("LABEL|ADDRESS")};
    QCommandLineOption skipUnreachable{
        QStringLiteral("skip-unreachable"),
        QStringLiteral("With several --station: a station that cannot be reached or read is named and the run goes "
                       "on with the others (without it the run ends there).")};
    QCommandLineOption stationsCsv{
        QStringLiteral("stations-csv"),
        QStringLiteral("With several --station: also saves the figures per station as CSV."), QStringLiteral("FILE")};
    QCommandLineOption trend{
        QStringLiteral("trend"),
        QStringLiteral("Also computes every item's Cpk per week (Monday to Sunday) or calendar month of the date "
                       "range and prints it as a table, flagging items whose Cpk in the last period does not exceed "
                       "the limit or fell by more than --trend-drop."),
        QStringLiteral("week|month")};
    QCommandLineOption trendMinimum{
        QStringLiteral("trend-min"),
        QStringLiteral("With --trend: periods with fewer samples show no Cpk, only their count (default 5)."),
        QStringLiteral("N")};
    QCommandLineOption trendDrop{QStringLiteral("trend-drop"),
                                 QStringLiteral("With --trend: the fall of the Cpk flagged (default 0.2)."),
                                 QStringLiteral("X")};
    QCommandLineOption trendCsv{QStringLiteral("trend-csv"),
                                QStringLiteral("With --trend: also saves the trend table as CSV."), QStringLiteral("FILE")};
    QCommandLineOption trendPdf{QStringLiteral("trend-pdf"),
                                QStringLiteral("With --trend: also saves the trend table as PDF pages."),
                                QStringLiteral("FILE")};

    void addTo(QCommandLineParser& parser) const
    {
        // An option left out of this list is unknown to the parser, both in the run and in the
        // question about charts. A new member therefore has to be added here as well as in the
        // structured binding in run().
        parser.addOptions({program, from, to, sampleSize, limit, textFile, series, save, formulas, adjust, allItems,
                           format, report, confidence, station, skipUnreachable, stationsCsv, trend, trendMinimum,
                           trendDrop, trendCsv, trendPdf});
    }
};

// The table as CSV under the option's file name when it was given; the
// exit status when that failed.
std::optional<int> saveCsvIfAsked(const QCommandLineParser& parser, const QCommandLineOption& option,
                                  const std::vector<QStringList>& table)
{
    // An empty result means "go on", whether the option was absent or the file was written. Only a
    // failed write yields a status, which the caller returns at once.
    if (!parser.isSet(option))
        return std::nullopt;
    try {
        SaveCsv(table, parser.value(option));
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()), kSaveFailed);
    }
    return std::nullopt;
}

// The entry of the station `given` names: the entry itself, its label (with
// or without brackets) or its address; "Localhost" is this computer. Empty
// when none or more than one match, with the reason in `why`.
QString stationEntryFor(const QStringList& entries, const QString& given, QString* why)
{
    // An exact entry wins before any search, so a full entry is accepted even where its label or
    // address alone would fit several stations. Localhost passes without being in the list.
    if (given == CpkWorkspace::kLocalhost || entries.contains(given))
        return given;
    QStringList matches;
    for (const QString& entry : entries) {
        const QString address = QaDatabase::stationAddress(entry);
        // Takes the text between the leading bracket and the first closing one: for "[A1] x" the
        // closing bracket is at index 3, so two characters from index 1 give "A1". An entry
        // without a leading bracket has an empty label, which the tests below keep from matching
        // anything.
        const QString label = entry.startsWith(QLatin1Char('[')) ? entry.mid(1, entry.indexOf(QLatin1Char(']')) - 1) : QString();
        // Addresses compare without regard to case, labels exactly. The tests form one condition,
        // so an entry that fits by both address and label is still counted once and does not look
        // ambiguous.
        if (address.compare(given, Qt::CaseInsensitive) == 0 || (!label.isEmpty() && label == given)
            || (!label.isEmpty() && QLatin1Char('[') + label + QLatin1Char(']') == given))
            matches << entry;
    }
    if (matches.size() == 1)
        return matches.first();
    *why = matches.isEmpty() ? QStringLiteral("no station '%1' in the QA database (see 'stations list')").arg(given)
                             : QStringLiteral("'%1' names more than one station: %2").arg(given, matches.join(QStringLiteral(", ")));
    return QString();
}

// Checks the options before the workspace is opened, so a usage error there costs no access to
// stations or logs; only the station names wait, since they need the station list. Each failure
// returns its own status at once, and output printed or files saved before it stay.
int run(const QStringList& arguments)
{
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral(
            "Computes Sigma, Ca, Cp and Cpk of every test item of a cached test program from the daily logs of "
            "the local test system, or of every column of a Cpk text file, and prints the result grid. Exit status 1 "
            "when an item fails the limit."));
        parser.addHelpOption();
        const CpkOptions options;
        options.addTo(parser);
        // The binding goes by the order in which CpkOptions declares its members, not by their
        // names. As they all have the same type, a swapped or misplaced name would still compile
        // and silently read another option, so the two orders must be kept equal.
        const auto& [program, from, to, sampleSize, limit, textFile, series, save, formulas, adjust, allItems, format,
                     report, confidence, station, skipUnreachable, stationsCsv, trend, trendMinimum, trendDrop,
                     trendCsv, trendPdf] = options;
        if (const auto status = CommandLine::parseCommand(parser, arguments, kName))
            return *status;
        const bool fromTextFile = parser.isSet(textFile);
        // Logs are found by program and date range, so all three are needed together. With a text
        // file they are optional, but the checks further down still apply to those that are given.
        if (!fromTextFile && (!parser.isSet(program) || !parser.isSet(from) || !parser.isSet(to)))
            return fail(QStringLiteral("give --program, --from and --to, or --text-file"), CommandLine::kUsageError);
        // Stands before the check of --save itself, so --formulas with a .txt or .pdf name gets
        // the message about formulas. Formulas exist only in a workbook; the other forms hold
        // plain values.
        if (parser.isSet(formulas) && CpkSaveFormOf(parser.value(save)) != CpkSaveForm::Workbook)
            return fail(QStringLiteral("--formulas goes with --save FILE.xlsx"), CommandLine::kUsageError);
        if (parser.isSet(save) && CpkSaveFormOf(parser.value(save)) == CpkSaveForm::None)
            return fail(QStringLiteral("--save needs a name ending in .xlsx, .xls, .txt or .pdf"),
                        CommandLine::kUsageError);
        if (parser.isSet(allItems) && !parser.isSet(adjust) && !parser.isSet(report))
            return fail(QStringLiteral("--all-items goes with --adjust or --report"), CommandLine::kUsageError);
        const std::optional<ResultForm> form = resultFormOf(parser.isSet(format) ? parser.value(format) : QStringLiteral("text"));
        if (!form)
            return fail(QStringLiteral("--format is text, csv or json"), CommandLine::kUsageError);
        stats::CapabilitySettings settings = UserCapabilitySettings();
        if (parser.isSet(confidence)) {
            bool ok = false;
            settings.confidence = parser.value(confidence).toDouble(&ok);
            // Written as a negated range so that "nan" is refused too: it converts without an
            // error, but its comparisons are false, and the negation turns that into a refusal.
            // The ends 0 and 1 are outside the range as well.
            if (!ok || !(settings.confidence > 0 && settings.confidence < 1))
                return fail(QStringLiteral("--confidence needs a level between 0 and 1, such as 0.95"),
                            CommandLine::kUsageError);
        }
        if (parser.isSet(report) && CpkSaveFormOf(parser.value(report)) != CpkSaveForm::Pdf)
            return fail(QStringLiteral("--report needs a name ending in .pdf"), CommandLine::kUsageError);
        if (parser.isSet(series) && !fromTextFile)
            return fail(QStringLiteral("--series goes with --text-file"), CommandLine::kUsageError);
        if (parser.isSet(program) && parser.value(program).size() < 2)
            return fail(QStringLiteral("a program name has at least 2 characters"), CommandLine::kUsageError);
        for (const QCommandLineOption* day : {&from, &to})
            if (parser.isSet(*day) && !QDate::fromString(parser.value(*day), Qt::ISODate).isValid())
                return fail(QStringLiteral("'%1' is not a date of the form YYYY-MM-DD").arg(parser.value(*day)),
                            CommandLine::kUsageError);
        // Only the check happens on the number; the text itself goes to the controls later, as if
        // typed into the window. Two is the least, because a single sample has no spread.
        if (parser.isSet(sampleSize)) {
            bool ok = false;
            const int n = parser.value(sampleSize).toInt(&ok);
            if (!ok || n < 2)
                return fail(QStringLiteral("--sample-size needs a whole number of at least 2"),
                            CommandLine::kUsageError);
        }
        if (parser.isSet(limit) && !NumberText::isNumber(parser.value(limit)))
            return fail(QStringLiteral("--limit needs a number"), CommandLine::kUsageError);
        // The parser returns the values in the order given. That order is kept through to the run,
        // where it decides which station's samples of the same day are taken first.
        const QStringList stationsGiven = parser.values(station);
        if (!stationsGiven.isEmpty() && fromTextFile)
            return fail(QStringLiteral("--station goes with --program, not --text-file"), CommandLine::kUsageError);
        // Counts the options as given. A station named twice passes here and is refused later,
        // once both names have been resolved to entries.
        if (stationsGiven.size() < 2 && (parser.isSet(skipUnreachable) || parser.isSet(stationsCsv)))
            return fail(QStringLiteral("--skip-unreachable and --stations-csv go with several --station"),
                        CommandLine::kUsageError);
        // Stays empty without --trend, and later code asks this value rather than the parser
        // whether a trend is wanted.
        std::optional<TrendSettings> trendSettings;
        if (parser.isSet(trend)) {
            const auto period = TrendPeriodNamed(parser.value(trend));
            if (!period || fromTextFile)
                return fail(QStringLiteral("--trend needs week or month and goes with --program"), CommandLine::kUsageError);
            trendSettings = TrendSettings{*period};
            // Starts as true because the conversion runs only when --trend-min is given; otherwise
            // the default minimum of the settings is what the next check sees. A text that is no
            // whole number clears the flag.
            bool ok = true;
            if (parser.isSet(trendMinimum))
                trendSettings->minimumSamples = parser.value(trendMinimum).toInt(&ok);
            if (!ok || trendSettings->minimumSamples < 2)
                return fail(QStringLiteral("--trend-min needs a whole number of at least 2"), CommandLine::kUsageError);
            if (parser.isSet(trendDrop)) {
                if (!NumberText::isNumber(parser.value(trendDrop)))
                    return fail(QStringLiteral("--trend-drop needs a number"), CommandLine::kUsageError);
                trendSettings->drop = NumberText::toNumber(parser.value(trendDrop));
            }
        } else if (parser.isSet(trendMinimum) || parser.isSet(trendDrop) || parser.isSet(trendCsv) || parser.isSet(trendPdf)) {
            return fail(QStringLiteral("--trend-min, --trend-drop, --trend-csv and --trend-pdf go with --trend"),
                        CommandLine::kUsageError);
        }
        if (!fromTextFile && GetTestSystemHome().isEmpty())
            return fail(QStringLiteral("no test-system home is set (win.ini, section Korvix, key Home)"),
                        CommandLine::kUsageError);

        // Declared before the workspace so that they are destroyed after it. The workspace works
        // on these very values: it reads what is assigned below, and it leaves the station list
        // and the verdict text in them for this function.
        CpkValueControls controls;
        CpkWorkspace workspace(controls);
        // A text file needs no station list, and without a program no QA
        // database: such a run creates and registers nothing.
        if (fromTextFile)
            workspace.OpenWithoutStations();
        else
            workspace.OpenWorkspace();
        // Assigned only after opening, so what the command line says has the last word. Sample
        // size and limit are overwritten only when given, which leaves the window's settings in
        // force otherwise.
        controls.program = parser.value(program);
        // The date boxes' own form, which the run reads back whatever the locale.
        controls.fromDate = DateText::format(QDate::fromString(parser.value(from), Qt::ISODate));
        controls.toDate = DateText::format(QDate::fromString(parser.value(to), Qt::ISODate));
        controls.textFile = fromTextFile;
        controls.textFilePath = parser.value(textFile);
        controls.textFileSeries = parser.isSet(series);
        if (parser.isSet(sampleSize))
            controls.sampleSize = parser.value(sampleSize);
        if (parser.isSet(limit))
            controls.cpkLimit = parser.value(limit);
        QStringList chosen;
        for (const QString& given : stationsGiven) {
            QString why;
            const QString entry = stationEntryFor(controls.stations, given, &why);
            if (entry.isEmpty())
                return fail(why, CommandLine::kUsageError);
            // Compares resolved entries, not the words typed, so naming one station first by its
            // label and then by its address is caught. Read twice, its samples would count double.
            if (chosen.contains(entry))
                return fail(QStringLiteral("the station %1 is given twice").arg(entry), CommandLine::kUsageError);
            chosen << entry;
        }
        // A single station is connected before the run, and Localhost alone needs no connection
        // since it is the default. Several stations, Localhost possibly among them, are not
        // connected here but handed over as a list for the run to read.
        if (chosen.size() == 1 && chosen.first() != CpkWorkspace::kLocalhost) {
            controls.station = chosen.first();
            workspace.ConnectStation(chosen.first());
            // Success is judged by the station the workspace reports afterwards. Going on without
            // this test could compute the figures from another station's logs under the chosen
            // name.
            if (workspace.connectedStation() != chosen.first())
                return CommandLine::refuse(kName, kNoResult);
        } else if (chosen.size() > 1) {
            controls.chosenStations = chosen;
            controls.skipUnreachable = parser.isSet(skipUnreachable);
        }

        // The trend's runs first: the grid printed and saved is the whole range's.
        std::optional<CpkTrend> computedTrend;
        // These runs use the same workspace as the main one, so they have to come first: run
        // afterwards, they would leave a single period's state behind for the printing and saving
        // below.
        if (trendSettings) {
            computedTrend = RunCpkTrend(workspace, *trendSettings);
            if (!computedTrend)
                return CommandLine::refuse(kName, kNoResult);
        }
        const CpkWorkspace::RunOutcome outcome = workspace.OnRunClicked();
        if (outcome == CpkWorkspace::RunOutcome::Faulted) {
            // The fault's message is the refusal; the columns computed before
            // it are printed as the window keeps them, in the form asked for.
            if (workspace.state().resultColumn > 0) {
                const GridModel computed = ComputedColumns(workspace.dataShow(), workspace.state());
                // The text form bypasses printResult here because that would add a verdict line
                // below an incomplete grid. The machine forms keep their usual shape, with -1 and
                // no extra members since no adjustment has taken place.
                if (*form == ResultForm::Text)
                    CommandLine::print(CpkResultText(computed));
                else
                    printResult(*form, computed,
                                AnalyseResultGrid(computed, workspace.state().lastHeaderRow,
                                                  CpkLimitOf(controls.cpkLimit), settings),
                                controls.info, -1, {});
            }
            return CommandLine::refuse(kName, kNoResult);
        }
        // A stopped run goes on like a completed one with the columns it has; every other outcome
        // ends here without printing a grid.
        if (outcome != CpkWorkspace::RunOutcome::Completed && outcome != CpkWorkspace::RunOutcome::Stopped)
            return CommandLine::refuse(kName, kNoResult);
        // Column 0 holds the captions, so a result column of 0 means that no item was computed.
        // This is reported as no result, since an empty grid with status 0 would look like a pass.
        if (workspace.state().resultColumn == 0)
            return fail(fromTextFile ? QStringLiteral("no column of %1 has limits and a spread").arg(controls.textFilePath)
                                     : QStringLiteral("no item of %1 has limits in the program cache").arg(controls.program),
                        kNoResult);
        QString verdict = controls.info;
        int adjusted = -1;
        if (parser.isSet(adjust)) {
            const GridModel& grid = workspace.dataShow();
            // The row whose cell colour tells a failed item lies three below the load count: with
            // a count of 30 it is row 33. The search reads the colour the run has set and does not
            // compare the numbers again.
            const int cpkRow = workspace.loads().loadCount + 3;
            int column = 0;
            // The second condition ends the search at the first failed column, from the left. The
            // column stays 0 when none has failed, and also with --all-items, where the flag
            // passed along tells the adjustment to take every failing item.
            if (!parser.isSet(allItems))
                for (int c = 1; c < grid.cols() && column == 0; ++c)
                    if (grid.cell(cpkRow, c).backColor == CpkWorkspace::kFailedBack)
                        column = c;
            // Changes the workspace's own grid, so it has to come before the analysis, the
            // printing and the saving below, which all read that grid. The verdict, and with it
            // the exit status, is then that of the adjusted samples.
            adjusted = SampleAdjustment(workspace).AdjustSamples(parser.isSet(allItems), column);
            // Every column's, judged as the grid's colours are.
            verdict = VerdictText(workspace.gridVerdict());
        }
        // The text form prints the grid alone; the items are analysed only
        // for the forms and the report that show them.
        const bool analysed = *form != ResultForm::Text || parser.isSet(report);
        const std::vector<ItemCapability> items =
            analysed ? AnalyseWorkspaceItems(workspace, settings) : std::vector<ItemCapability>{};
        QJsonObject extra;
        // The member is there only when --adjust was given, so a reader of the JSON can tell
        // "nothing had to change" (0) from "not asked for" (absent).
        if (adjusted >= 0)
            extra.insert(QStringLiteral("adjusted_samples"), adjusted);
        printResult(*form, workspace.dataShow(), items, verdict, adjusted, extra);
        // The breakdown is printed in the text form alone, since anything after the CSV or JSON
        // would spoil it for a parser. The file of --stations-csv is written in every form.
        if (!workspace.runStations().isEmpty()) {
            const auto table = StationBreakdownTable(workspace.stationBreakdown());
            if (*form == ResultForm::Text)
                CommandLine::print(QStringLiteral("\nStations: %1\n").arg(workspace.runStations().join(QStringLiteral(", ")))
                                   + AlignedText(table, 2));
            if (const auto status = saveCsvIfAsked(parser, stationsCsv, table))
                return *status;
        }
        if (parser.isSet(save)) {
            // The inner try gives a failed write status 4. Left to the outer handler, the same
            // exception would end as status 3 and claim that there was no result.
            try {
                std::vector<CpkTableSheet> sheets;
                if (computedTrend)
                    sheets.push_back(TrendSheet(*computedTrend));
                // The name returned is the one to show, as it can differ from the one asked for: a
                // name ending in .xls is written as .xlsx.
                const QString written = SaveCpkResults(workspace, parser.value(save), parser.isSet(formulas), sheets);
                if (*form == ResultForm::Text)
                    CommandLine::print(QStringLiteral("Saved %1\n").arg(written));
            } catch (const std::exception& e) {
                return fail(QString::fromUtf8(e.what()), kSaveFailed);
            }
        }
        if (parser.isSet(report)) {
            CapabilityReportOptions reportOptions;
            reportOptions.title = CpkReportTitle(workspace);
            reportOptions.minimumCpk = CpkLimitOf(controls.cpkLimit);
            reportOptions.allItems = parser.isSet(allItems);
            reportOptions.settings = settings;
            reportOptions.stations = workspace.stationBreakdown();
            reportOptions.trend = computedTrend;
            // The writer is a callable that may be empty, in a run that has no drawing set up;
            // calling it unchecked would throw and end in the wrong status. savesReport() names
            // the options that need it, so the two places must agree.
            const CapabilityReportWriter& writeReport = capabilityReportWriter();
            if (!writeReport)
                return fail(QStringLiteral("%1 cannot be written: this run draws no reports").arg(parser.value(report)),
                            kSaveFailed);
            QString error;
            // The writer tells of a failure by its result and the error text, so no exception
            // handler is needed here to arrive at status 4.
            if (!writeReport(items, reportOptions, parser.value(report), &error))
                return fail(error, kSaveFailed);
            if (*form == ResultForm::Text)
                CommandLine::print(QStringLiteral("Saved %1\n").arg(parser.value(report)));
        }
        // The trend is printed after the main result and, like the station figures, only in the
        // text form; its CSV and PDF files do not depend on the form.
        if (computedTrend) {
            const auto table = TrendTable(*computedTrend);
            if (*form == ResultForm::Text)
                CommandLine::print(QStringLiteral("\nTrend per %1 (Cpk limit %2, fewer than %3 samples show no Cpk)\n")
                                   .arg(parser.value(trend), controls.cpkLimit)
                                   .arg(trendSettings->minimumSamples)
                               + AlignedText(table, 2));
            if (const auto status = saveCsvIfAsked(parser, trendCsv, table))
                return *status;
            if (parser.isSet(trendPdf)) {
                const PdfReportWriter& exportPdf = pdfReportWriter();
                if (!exportPdf)
                    return fail(QStringLiteral("%1 cannot be written: this run draws no reports").arg(parser.value(trendPdf)),
                                kSaveFailed);
                QString error;
                if (!exportPdf(TableGrid(table), QStringLiteral("Cpk per %1 of %2").arg(parser.value(trend), controls.program),
                               parser.value(trendPdf), &error, {}, {}, {}))
                    return fail(error, kSaveFailed);
            }
        }
        // Has to stay behind the last use of the grids, since the workspace's are empty from here
        // on. The early returns above skip it, and their grids are freed with the workspace in the
        // ordinary way.
        handToTheExit(workspace);
        // The status hangs on the exact wording of the verdict, whether it came from the run or
        // from VerdictText(). A change of that text has to be made here too, or failing items
        // would end with status 0.
        return verdict == QLatin1String("Cpk Failed") ? 1 : 0;
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()), kNoResult);
    }
}

}  // namespace

// Works on a copy, so the workspace's grid keeps its size and its observer. Used after a fault,
// when the run has not trimmed the grid itself and empty columns would otherwise be printed and
// analysed.
GridModel ComputedColumns(const GridModel& grid, const CpkWindowState& state)
{
    GridModel computed = grid;
    computed.setObserver(nullptr);  // a copy no view shows
    // As the end of a run trims the grid: the written columns and samples.
    computed.setCols(std::min(grid.cols(), state.resultColumn + 1));
    // One more than the last index, as rows count from 0: with the last header row at 10 and 30
    // samples, rows 0 to 40 remain, which is 41. The minimum keeps a smaller grid from being
    // enlarged; the columns above follow the same pattern.
    computed.setRows(std::min(grid.rows(), state.lastHeaderRow + state.sampleCount + 1));
    return computed;
}

// Goes over the grid twice: first for the width of each column, then to write the lines straight
// as UTF-8. Both passes must measure a cell by the same width function, or the columns shift and
// the buffer's size no longer holds.
QByteArray CpkResultText(const GridModel& grid)
{
    constexpr int kCellsFetchedAhead = 8;
    constexpr std::string_view mark = " FAIL";
    const auto failed = [&](const GridModel::Cell& cell) { return cell.backColor == CpkWorkspace::kFailedBack; };
    // Widths in the text's characters (UTF-16 units), as the window's
    // texts count them.
    const auto width = [&](const GridModel::Cell& cell) {
        // The mark counts as part of the cell: a failed "1.05" is 4 + 5 = 9 characters wide.
        // Without it, a marked value would push the rest of its line to the right.
        return cell.textSize() + (failed(cell) ? qsizetype(mark.size()) : 0);
    };
    std::vector<qsizetype> widths(std::size_t(grid.cols()), 0);
    for (int c = 0; c < grid.cols(); ++c)
        for (int r = 0; r < grid.rows(); ++r)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], width(grid.cell(r, c)));
    // The lines are written into one buffer in the form they are printed
    // in, with room for the most bytes they can take; only the bytes
    // written are touched.
    qsizetype lineSize = 0;
    // Adds the gap of two spaces before each column but the first. Widths of 6, 4 and 7 make a
    // line of 6 + (4 + 2) + (7 + 2) = 21 characters.
    for (std::size_t c = 0; c < widths.size(); ++c)
        lineSize += widths[c] + (c > 0 ? 2 : 0);
    // One UTF-16 unit takes at most three bytes in UTF-8; a surrogate pair takes four for its two
    // units. With 21 characters, the line end and 10 rows that is 3 * 22 * 10 = 660 bytes. The
    // writes below do not check for room, so whatever is added to a line must be added to this
    // sum.
    QByteArray out(3 * (lineSize + 1) * qsizetype(grid.rows()), Qt::Uninitialized);
    char* p = out.data();
    for (int r = 0; r < grid.rows(); ++r) {
        // Remembered so that a line found blank at its end can be taken back.
        char* const lineStart = p;
        bool blank = true;
        for (int c = 0; c < grid.cols(); ++c) {
            // A line takes one cell of every column, and the columns lie
            // apart: fetching a few cells ahead hides the wait for them.
            if (c + kCellsFetchedAhead < grid.cols())
                __builtin_prefetch(&grid.cell(r, c + kCellsFetchedAhead));
            const GridModel::Cell& cell = grid.cell(r, c);
            // In a column 9 wide, a value of 4 characters has a padding of 5. Together with the
            // gap, 7 spaces go before it, and its last character lines up with those above and
            // below. In the first column the padding follows the text instead.
            const qsizetype padding = widths[std::size_t(c)] - width(cell);
            // Captions to the left, values to the right.
            if (c > 0)
                p = std::fill_n(p, 2 + padding, ' ');
            p = cell.writeUtf8(p);
            if (failed(cell))
                p = std::copy(mark.begin(), mark.end(), p);
            if (c == 0)
                p = std::fill_n(p, padding, ' ');
            // A failed cell makes the line count as written even when its text is blank, because
            // its mark is already in the buffer and must not be taken back.
            blank = blank && !failed(cell) && cell.textIsBlank();
        }
        // Moving back to the line's start drops the padding spaces, so a blank row comes out as a
        // bare line end. The bytes left behind are overwritten by the next line or cut off at the
        // end.
        if (blank)
            p = lineStart;
        *p++ = '\n';
    }
    // The buffer was sized for the worst case and never initialised, so everything behind the last
    // byte written has to go.
    out.truncate(p - out.data());
    return out;
}

namespace {

// A PDF report is drawn with the window libraries (its charts, its fonts):
// a saved one, the capability report and the trend's pages.
bool savesReport(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const CpkOptions options;
    options.addTo(parser);
    // Parses without printing or exiting. A line that cannot be parsed answers false, as the run
    // itself will report the error and draw nothing.
    if (!parser.parse(arguments))
        return false;
    // Looks only at which options are present, not at whether they fit together, so it can say yes
    // to a line that run() then refuses. An option that makes run() draw a PDF has to be added
    // here too.
    return parser.isSet(options.report) || parser.isSet(options.trendPdf)
           || (parser.isSet(options.save) && CpkSaveFormOf(parser.value(options.save)) == CpkSaveForm::Pdf);
}

}  // namespace

// Hands over the run together with the test for charts, which can be asked with the same arguments
// before the run starts.
CliCommand cpkCommand()
{
    return {QStringLiteral("cpk"), QStringLiteral("Cpk of a cached test program from the local test logs"), run,
            savesReport};
}

}  // namespace korvix
