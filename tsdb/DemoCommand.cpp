/*
 * Provides the "demo" command, which fills a folder with a demo test system and points the tool at
 * it. The steps run in a fixed order: the root variable is settled first because the tool's own
 * paths depend on it, then come the files, win.ini, the data sources and the QA database. Failures
 * thrown on the way end in exit status 1, and this code does not undo the steps already done.
 */
#include "tsdb/DemoCommand.h"

#include "app/AppPaths.h"
#include "app/AtomicFile.h"
#include "app/CommandLine.h"
#include "app/DsnRegistry.h"
#include "app/IniFile.h"
#include "app/MFunction.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/TestSystemBuilder.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace korvix::tsdb {
namespace {

// What the test system's profile reader can hand back of the Home value.
constexpr int kHomeLimit = 49;

// Can be run again on the same file: Create also opens an existing database, and IF NOT EXISTS
// keeps the tables and rows it has.
void createQaDatabase(const QString& file)
{
    Connection qa;
    qa.openSqliteFile(file, Connection::SqliteMode::Create);
    qa.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS TestInfor (IP TEXT, Line TEXT, Location TEXT, "
                              "StationName TEXT, Password TEXT)"));
    qa.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS TPInformation (\"Test Step Index\" INTEGER, "
                              "\"Show_Page\" INTEGER, \"Show_Page_Index\" INTEGER, \"Show_Extra\" INTEGER, "
                              "\"Parameter Name\" TEXT, \"Load No\" INTEGER, \"Value\" TEXT, \"TPName\" TEXT)"));
}

// A word the shell reads back as `text`, whatever it holds.
QString shellQuoted(QString text)
{
    // Inside single quotes the shell treats nothing as special except the quote itself, so each
    // one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + text.replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

}  // namespace

CliCommand demoCommand(std::function<void(const QString& home, const QStringList& programs)> fillProgramCache)
{
    // The callback is captured by copy, because the command is run after demoCommand() has
    // returned.
    auto run = [fillProgramCache](const QStringList& arguments) -> int {
        QCommandLineParser parser;
        parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Folder that becomes the demo test system's home."));
        const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Display this help."));
        parser.addOption(help);
        const QString name = arguments.value(0);
        // A status means the call is already settled, for instance by --help, and nothing has been
        // written yet.
        if (const auto status = CommandLine::parseCommand(parser, arguments, name, CommandLine::Positionals::Allowed))
            return *status;
        if (parser.positionalArguments().size() != 1)
            return CommandLine::fail(name, QStringLiteral("give exactly one folder (try --help)"), CommandLine::kUsageError);
        // Made absolute because win.ini and the printed export line are read later from other
        // working directories: "a/../b" given in /tmp becomes "/tmp/b".
        const QString home = QDir::cleanPath(QDir(parser.positionalArguments().first()).absolutePath());
        try {
            // Without a root of its own the demo keeps the tool's files in
            // DIR, away from the user's real ones; later commands find them
            // only through the line printed at the end.
            const bool rootChosen = !qEnvironmentVariableIsSet(AppPaths::kRootOverrideVariable);
            // Must come before the AppPaths calls below. It changes the environment of this
            // process alone, which is why the export line is printed at the end. A variable that
            // is set but empty counts as the user's own choice.
            if (rootChosen)
                qputenv(AppPaths::kRootOverrideVariable, home.toLocal8Bit());
            const TestSystemDescription description = DemoTestSystem(QDate::currentDate());
            BuildTestSystem(home, description);
            for (const DemoTextFile& file : DemoCpkTextSeries()) {
                const QString path = QDir(home).filePath(file.relativePath);
                QDir().mkpath(QFileInfo(path).absolutePath());
                QString error;
                if (!AtomicFile::write(path, file.content, &error))
                    throw DataError(error);
            }

            // A longer Home would reach the tool cut short; the caller then
            // points win.ini at a shorter path (a link) itself.
            const bool homeFits = home.size() <= kHomeLimit;
            // A path of 49 characters is written to win.ini; one of 50 leaves that file untouched,
            // yet the remaining steps still run and the command succeeds with a notice.
            if (homeFits) {
                IniFile winIni;
                const QString winIniFile = GetWindowsFolder() + QStringLiteral("/win.ini");
                QString error;
                // A file that cannot be loaded ends the command before save(), so it is not
                // overwritten with the Home entry alone.
                if (!winIni.load(winIniFile))
                    throw DataError(QStringLiteral("Cannot read %1").arg(winIniFile));
                winIni.setValue(QStringLiteral("Korvix"), QStringLiteral("Home"), home);
                if (!winIni.save(winIniFile, &error))
                    throw DataError(error);  // names the file and the cause
            }

            // The order matters on failure: if QAData cannot be registered, KorvixData is not
            // tried.
            if (!RegisterAccessDsn(QStringLiteral("QAData"), AppPaths::qaDatabaseFile(), QString())
                || !RegisterParadoxDsn(QStringLiteral("KorvixData"), LogFolder(home), QString()))
                return 1;
            QStringList programs;
            for (const auto& p : description.programs)
                programs << p.name;
            // An empty std::function tests false. Without a callback the QA database gets its two
            // tables but no rows from here.
            if (fillProgramCache)
                fillProgramCache(home, programs);
            else
                createQaDatabase(AppPaths::qaDatabaseFile());
            if (!homeFits)
                CommandLine::print(QStringLiteral("%1 is longer than the %2 characters of win.ini's Home: Home was not set\n")
                                       .arg(home).arg(kHomeLimit));
            CommandLine::print(QStringLiteral("Demo test system written to %1 (%2 programs, %3 log tables); "
                                              "the tool's own files are below %4\n")
                                   .arg(home).arg(description.programs.size()).arg(description.logs.size())
                                   .arg(qEnvironmentVariable(AppPaths::kRootOverrideVariable)));
            // If the variable was set beforehand, the user's shell has it already and needs no
            // export line.
            if (rootChosen)
                CommandLine::print(QStringLiteral("Every later command needs them; run first:\nexport %1=%2\n")
                                       .arg(QLatin1String(AppPaths::kRootOverrideVariable), shellQuoted(home)));
            return 0;
        } catch (const DataError& e) {
            // DataError is itself a std::exception, so its clause has to stand first to be
            // reached; it supplies the description without a conversion.
            return CommandLine::fail(name, e.description(), 1);
        } catch (const std::exception& e) {
            return CommandLine::fail(name, QString::fromUtf8(e.what()), 1);
        }
    };
    return {QStringLiteral("demo"), QStringLiteral("write a demo test system into a folder and point the tool at it"), run};
}

}  // namespace korvix::tsdb
