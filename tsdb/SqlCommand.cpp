#include "tsdb/SqlCommand.h"

#include "app/AppPaths.h"
#include "app/CommandLine.h"
#include "app/DsnRegistry.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/ReadOnlyGuard.h"
#include "tsdb/StatementBudget.h"
#include "tsdb/Statement.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdio>

namespace korvix::tsdb {
namespace {

// Rows go out unflushed: a large result is flushed once, at its end.
void writeLine(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

QString plain(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double: {
        // QString::number drops the sign of -0.0; the command shows what is stored.
        const double d = v.toDouble();
        if (d == 0 && std::signbit(d))
            return QStringLiteral("-0");
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    default:
        return v.toString();
    }
}

// Tab-separated lines stay one line per row: the separators inside a value
// are written as backslash escapes.
QString tsvField(const QVariant& v)
{
    if (v.isNull())
        return {};
    QString s = plain(v);
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return s;
}

// CSV as RFC 4180; an empty text is "" so that it differs from Null.
QString csvField(const QVariant& v)
{
    if (v.isNull())
        return {};
    QString s = plain(v);
    if (s.isEmpty() || s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))
        || s.contains(QLatin1Char('\r')) || s.trimmed() != s) {
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        s = QLatin1Char('"') + s + QLatin1Char('"');
    }
    return s;
}

QString qaFile()
{
    const auto entry = LookUpDataSource(QStringLiteral("QAData"));
    if (entry && entry->kind == DataSourceEntry::Kind::Access && !entry->location.isEmpty())
        return entry->location;
    return AppPaths::qaDatabaseFile();
}

// A statement typed by hand reads a few tables: these bounds are far above
// that and far below what would stall the machine.
constexpr int kDefaultSeconds = 60;
constexpr qint64 kMemoryBytes = qint64(512) * 1024 * 1024;

int run(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Print comma-separated values."));
    const QCommandLineOption qa(QStringLiteral("qa"), QStringLiteral("Query the QA database instead of a folder."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Display this help."));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Stop the statement after SECONDS (default %1).").arg(kDefaultSeconds),
                                     QStringLiteral("SECONDS"), QString::number(kDefaultSeconds));
    parser.addOption(csv);
    parser.addOption(qa);
    parser.addOption(timeout);
    parser.addOption(help);
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("Folder of the Paradox tables (not with --qa)."));
    parser.addPositionalArgument(QStringLiteral("STATEMENT"), QStringLiteral("One statement that only reads; ? marks parameters."));
    parser.addPositionalArgument(QStringLiteral("PARAM"), QStringLiteral("Values of the parameters, in order."), QStringLiteral("[PARAM...]"));
    const QString name = arguments.value(0);
    if (const auto status = CommandLine::parseCommand(parser, arguments, name, CommandLine::Positionals::Allowed))
        return *status;
    bool secondsValid = false;
    const int seconds = parser.value(timeout).toInt(&secondsValid);
    if (!secondsValid || seconds < 1)
        return CommandLine::fail(name, QStringLiteral("--timeout needs a whole number of seconds, at least 1"),
                                 CommandLine::kUsageError);
    QStringList rest = parser.positionalArguments();
    const bool useQa = parser.isSet(qa);
    if (rest.size() < (useQa ? 1 : 2))
        return CommandLine::fail(name,
                                 QStringLiteral("missing %1 (try --help)")
                                     .arg(useQa ? QStringLiteral("STATEMENT") : QStringLiteral("FOLDER or STATEMENT")),
                                 CommandLine::kUsageError);
    try {
        Connection connection;
        if (useQa) {
            connection.openSqliteFile(qaFile(), Connection::SqliteMode::ReadOnly);
        } else {
            const QString folder = rest.takeFirst();
            if (!QFileInfo(folder).isDir())
                return CommandLine::fail(name, QStringLiteral("%1 is not a folder").arg(folder), 1);
            connection.openParadoxFolder(folder);
        }
        restrictToReading(connection.handle());
        const StatementBudget budget(connection.handle(), std::chrono::seconds(seconds), kMemoryBytes);
        const QString sql = rest.takeFirst();
        QVariantList parameters;
        for (const QString& p : rest)
            parameters << p;
        Statement statement(connection, sql, parameters);
        if (!statement.isReadOnly())
            return CommandLine::fail(name, QStringLiteral("only statements that read are run; this one would change data"), 1);
        const bool asCsv = parser.isSet(csv);
        const QString separator = asCsv ? QStringLiteral(",") : QStringLiteral("\t");
        auto field = asCsv ? csvField : tsvField;
        QStringList header;
        for (int c = 0; c < statement.columnCount(); ++c)
            header << field(statement.columnName(c));
        try {
            // The first step may still fail; nothing is printed before it.
            bool row = statement.step();
            writeLine(header.join(separator));
            for (; row; row = statement.step()) {
                QStringList line;
                for (int c = 0; c < statement.columnCount(); ++c)
                    line << field(statement.value(c));
                writeLine(line.join(separator));
            }
        } catch (const std::exception&) {
            if (const QString why = budget.exceeded(); !why.isEmpty())
                throw DataError(why);
            throw;
        }
        std::fflush(stdout);
        return 0;
    } catch (const DataError& e) {
        std::fflush(stdout);
        return CommandLine::fail(name, e.description(), 1);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        return CommandLine::fail(name, QString::fromUtf8(e.what()), 1);
    }
}

}  // namespace

CliCommand sqlCommand()
{
    return {QStringLiteral("sql"), QStringLiteral("run a read-only SQL statement on a folder's Paradox tables or the QA database"), run};
}

}  // namespace korvix::tsdb
