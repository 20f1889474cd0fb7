#include "cpk/commands/CacheCommand.h"

#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/shares/DriveConnection.h"
#include "app/DsnRegistry.h"
#include "app/MFunction.h"
#include "app/shares/SharePath.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/qa/StationAccess.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QCommandLineParser>

#include <csignal>
#include <optional>
#include <cstdio>
#include <unistd.h>

namespace korvix {
namespace {

constexpr int kRefused = 1;
constexpr int kInterrupted = 130;  // 128 + SIGINT, as shells report it

const QString kName = QStringLiteral("cache");
const QString kParameterTable = QStringLiteral("4100_Func_DataValue.DB");

int fail(const QString& message, int status = kRefused)
{
    return CommandLine::fail(kName, message, status);
}

// Messages the catalogue reader shows, kept to be reported as the command's
// one error line.
class CollectedMessages : public DialogSeam {
public:
    CollectedMessages() : m_previous(setDialogSeam(this)) {}
    ~CollectedMessages() override { setDialogSeam(m_previous); }
    CollectedMessages(const CollectedMessages&) = delete;
    CollectedMessages& operator=(const CollectedMessages&) = delete;

    MessageAnswer message(const QString& text, MessageIcon, MessageButtons) override
    {
        texts << text;
        return MessageAnswer::Ok;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return {}; }

    QStringList texts;

protected:
    std::optional<QString> showOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<QString> showSaveFile(const FileDialogRequest&) override { return {}; }

private:
    DialogSeam* m_previous;
};

class NameList : public tsdb::ProgramList {
public:
    QStringList names;
    void clear() override { names.clear(); }
    void addItem(const QString& text) override { names << text; }
    void selectFirstIfCombo() override {}
};

// Ctrl+C during an update ends it before the next program; the program
// being copied is finished (each is cached whole). A second Ctrl+C ends
// the process at once.
volatile std::sig_atomic_t g_interrupted = 0;

void noteInterrupt(int)
{
    g_interrupted = 1;
}

class InterruptScope {
public:
    InterruptScope()
    {
        g_interrupted = 0;
        struct sigaction action{};
        action.sa_handler = noteInterrupt;
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptScope() { ::sigaction(SIGINT, &m_previous, nullptr); }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_previous{};
};

// The test-system root the programs lie below: the local home, or the share
// connected as drive "M:" as Get TP connects it. The share's own folder is
// used rather than the drive, so that another window giving M: to another
// share cannot move a running update.
struct Root {
    QString folder;
    QString error;
};

Root resolveRoot(const QString& shareText)
{
    if (shareText.isEmpty()) {
        const QString home = GetTestSystemHome();
        if (home.isEmpty())
            return {{}, QStringLiteral("the test-system home is not set (win.ini, section Korvix, key Home)")};
        return {home, {}};
    }
    QString why;
    const auto share = SharePath::parse(shareText, &why);
    if (!share)
        return {{}, QStringLiteral("Can't connect to %1: %2").arg(shareText, why)};
    QString passwordProblem;
    // A station registered under the share's address has its password used,
    // as the window's Get TP does; any other share gets none.
    const auto password = [&] {
        try {
            return StationAccess::LookUpStationPassword(share->address());
        } catch (const std::exception& e) {
            passwordProblem = ErrorDescription(e);
            return QString();
        }
    };
    const DriveConnection::Outcome outcome = DriveConnection::connect('M', *share, password);
    if (!outcome.ok())
        return {{},
                QStringLiteral("Can't connect to %1: %2%3")
                    .arg(shareText, outcome.reason,
                         passwordProblem.isEmpty() ? QString() : QStringLiteral(" (") + passwordProblem + ')')};
    const QString target = DriveConnection::targetOf('M');
    if (target.isEmpty())
        return {{}, QStringLiteral("Can't connect to %1: drive M: was given to another share").arg(shareText)};
    return {target, {}};
}

// The names once each (the cache compares them without regard to case).
QStringList distinctNames(const QStringList& names)
{
    QStringList result;
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (!result.contains(trimmed, Qt::CaseInsensitive))
            result << trimmed;
    }
    return result;
}

int cachedRowCount(tsdb::Connection& qa, const QString& program)
{
    tsdb::RecordSet rs;
    rs.open(QStringLiteral("SELECT count(*) FROM TPInformation WHERE TPName = ?"), qa, tsdb::CursorType::Static,
            tsdb::LockType::ReadOnly, {ProgramCache::CachedSpelling(qa, program)});
    return rs.field(0).toInt();
}

int listCached()
{
    QString text;
    for (const QString& name : ProgramCache::ListCachedPrograms())
        text += name + QLatin1Char('\n');
    CommandLine::print(text);
    return 0;
}

int listAvailable(const QString& shareText)
{
    const Root root = resolveRoot(shareText);
    if (!root.error.isEmpty())
        return fail(root.error);
    NameList names;
    CollectedMessages messages;
    tsdb::ListTestPrograms(root.folder, names);
    if (!messages.texts.isEmpty())
        return fail(messages.texts.join(QStringLiteral("; ")));
    QString text;
    for (const QString& name : names.names)
        text += name + QLatin1Char('\n');
    CommandLine::print(text);
    return 0;
}

// Every name and every parameter table checked before the first program's
// rows are replaced, so that a typing error or a damaged table is refused
// with nothing changed.
QString updateProblem(const QString& root, const QStringList& programs)
{
    for (const QString& program : programs) {
        if (const QString problem = tsdb::ProgramNameProblem(root, program); !problem.isEmpty())
            return problem;
        const QString folderPath = tsdb::ProgramFolder(root, program);
        tsdb::Connection folder;
        folder.openParadoxFolder(folderPath);
        if (!folder.hasTable(kParameterTable))
            return QStringLiteral("The program %1 has no parameter table %2 in %3")
                .arg(program, kParameterTable, folderPath);
        if (const QString problem = ProgramCache::ParameterTableProblem(folder, program); !problem.isEmpty())
            return QStringLiteral("The program %1 cannot be cached: %2").arg(program, problem);
    }
    return QString();
}

int update(const QStringList& requested, const QString& shareText)
{
    const QStringList programs = distinctNames(requested);
    const Root root = resolveRoot(shareText);
    if (!root.error.isEmpty())
        return fail(root.error);
    if (const QString problem = updateProblem(root.folder, programs); !problem.isEmpty())
        return fail(problem + QStringLiteral("; nothing was changed"));

    const bool onTerminal = ::isatty(STDERR_FILENO) == 1;
    QStringList done;
    ProgramCache::Hooks hooks;
    hooks.stopRequested = [] { return g_interrupted != 0; };
    hooks.programDone = [&done](const QString& program) { done << program; };
    hooks.progress = [&](int count, int total) {
        if (onTerminal)
            std::fprintf(stderr, "\r\033[Kcached %d of %d: %s", count, total, done.last().toLocal8Bit().constData());
    };
    std::optional<ProgramCache::Outcome> outcome;
    QString failure;
    {
        const InterruptScope interrupts;
        try {
            outcome = ProgramCache::Refresh(root.folder, programs, hooks);
        } catch (const std::exception& e) {
            // The programs after the failing one keep their rows; the
            // report names both sides.
            failure = ErrorDescription(e);
        }
    }
    if (onTerminal)
        std::fputs("\r\033[K", stderr);

    tsdb::Connection qa;
    QaDatabase::open(qa);
    QString text;
    for (const QString& program : done)
        text += QStringLiteral("%1: %2 rows cached\n").arg(program).arg(cachedRowCount(qa, program));
    CommandLine::print(text);
    const QString summary = ProgramCache::RefreshSummary(programs, done);
    if (!outcome)
        return fail(failure + QStringLiteral("; ") + summary);
    switch (*outcome) {
    case ProgramCache::Outcome::Done:
        return 0;
    case ProgramCache::Outcome::Stopped:
        fail(QStringLiteral("interrupted; ") + summary);
        return kInterrupted;
    case ProgramCache::Outcome::RegistrationFailed:
        return fail(QStringLiteral("the data source KorvixTemp could not be registered; ") + summary);
    }
    return kRefused;
}

int remove(const QStringList& requested)
{
    const QStringList programs = distinctNames(requested);
    const QStringList cached = ProgramCache::ListCachedPrograms();
    QStringList unknown;
    for (const QString& program : programs) {
        if (!cached.contains(program, Qt::CaseInsensitive))
            unknown << program;
    }
    if (!unknown.isEmpty())
        return fail(QStringLiteral("not cached: %1; nothing was deleted").arg(unknown.join(QStringLiteral(", "))));
    ProgramCache::Delete(programs);
    QString text;
    for (const QString& program : programs)
        text += QStringLiteral("%1: deleted from the cache\n").arg(program);
    CommandLine::print(text);
    return 0;
}

const QString kHelpTrailer = QStringLiteral(
    "\nActions:\n"
    "  list                  the programs in the cache, one per line\n"
    "  list --available      the programs of the test system's catalogue (the window's Get TP)\n"
    "  update NAME...        copies the programs' parameter rows into the cache again, each program whole\n"
    "                        or not at all (Update TP); Ctrl+C stops before the next program\n"
    "  delete NAME...        removes the programs from the cache (Del TP)\n"
    "Programs are read below the local test-system home, or with --share below a station share, which is\n"
    "connected as drive M: (\\\\host\\share, //host/share or smb://host/share). Every name is checked before\n"
    "anything changes. Exit status 1 when the action was refused, 130 when interrupted.\n");

int run(const QStringList& arguments)
{
    try {
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Lists, refreshes and removes the test programs cached in the QA database for Cpk."));
        parser.addHelpOption();
        parser.addPositionalArgument(QStringLiteral("action"), QStringLiteral("list, update or delete (see below)."));
        parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("Test programs."),
                                     QStringLiteral("[NAME...]"));
        const QCommandLineOption available(QStringLiteral("available"),
                                           QStringLiteral("list: the test system's programs instead of the cache."));
        const QCommandLineOption share(QStringLiteral("share"),
                                       QStringLiteral("list --available, update: read the programs from this "
                                                      "station share (drive M:)."),
                                       QStringLiteral("PATH"));
        parser.addOptions({available, share});
        if (const auto status =
                CommandLine::parseCommand(parser, arguments, kName, CommandLine::Positionals::Allowed, kHelpTrailer))
            return *status;
        const QStringList positionals = parser.positionalArguments();
        const QString action = positionals.value(0);
        const QStringList names = positionals.mid(1);
        if (action.isEmpty())
            return fail(QStringLiteral("missing action: list, update or delete (try --help)"),
                        CommandLine::kUsageError);
        if (action == QLatin1String("list")) {
            if (!names.isEmpty())
                return fail(QStringLiteral("list takes no program names"), CommandLine::kUsageError);
            if (parser.isSet(share) && !parser.isSet(available))
                return fail(QStringLiteral("--share lists a share's programs only with --available"),
                            CommandLine::kUsageError);
            return parser.isSet(available) ? listAvailable(parser.value(share)) : listCached();
        }
        if (action != QLatin1String("update") && action != QLatin1String("delete"))
            return fail(QStringLiteral("unknown action '%1' (try --help)").arg(action), CommandLine::kUsageError);
        if (parser.isSet(available))
            return fail(QStringLiteral("--available belongs to list only"), CommandLine::kUsageError);
        if (names.isEmpty() || std::any_of(names.begin(), names.end(), [](const QString& n) { return n.trimmed().isEmpty(); }))
            return fail(QStringLiteral("%1 needs one or more program names").arg(action), CommandLine::kUsageError);
        if (action == QLatin1String("delete")) {
            if (parser.isSet(share))
                return fail(QStringLiteral("--share belongs to list --available and update"),
                            CommandLine::kUsageError);
            return remove(names);
        }
        if (parser.isSet(share) && parser.value(share).isEmpty())
            return fail(QStringLiteral("--share needs a share path"), CommandLine::kUsageError);
        return update(names, parser.value(share));
    } catch (const std::exception& e) {
        return fail(ErrorDescription(e));
    }
}

}  // namespace

CliCommand cacheCommand()
{
    return {kName, QStringLiteral("list, refresh and delete the test programs cached for Cpk"), &run};
}

}  // namespace korvix
