#include "cpk/qa/QaDatabase.h"

#include "app/AppPaths.h"
#include "app/DsnRegistry.h"
#include "app/Settings.h"
#include "tsdb/DataError.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/RecordSet.h"

#include <QDir>
#include <QFileInfo>

namespace korvix::QaDatabase {

using tsdb::Connection;
using tsdb::RecordSet;

namespace {

bool isMissingFile(const std::optional<DataSourceEntry>& entry)
{
    return entry && entry->kind == DataSourceEntry::Kind::Access && !QFileInfo(entry->location).exists();
}

void openRegistered(Connection& connection, const QString& source)
{
    // The SQLite file needs no credentials; the password stays in its
    // protected store.
    connection.open(source, Settings::get(QStringLiteral("QADataUser"), QString()), QString());
}

// Only a speed-up: a file that cannot take the index is read without it.
// `rowsWhere` makes it a partial index of the rows it holds for.
void createIndex(Connection& connection, const QString& name, const QString& table, const QStringList& columns,
                 const QString& rowsWhere = QString())
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted << tsdb::quoteIdentifier(column);
    try {
        connection.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)%4")
                               .arg(tsdb::quoteIdentifier(name), tsdb::quoteIdentifier(table),
                                    quoted.join(QStringLiteral(", ")),
                                    rowsWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + rowsWhere));
    } catch (const tsdb::DataError&) {
    }
}

}  // namespace

void open(Connection& connection)
{
    const QString source = QString::fromLatin1(kDataSource);
    if (!LookUpDataSource(source)
        && !RegisterAccessDsn(source, AppPaths::qaDatabaseFile(), QString()))
        throw tsdb::DataError(QStringLiteral("The QA database could not be registered"));
    const auto entry = LookUpDataSource(source);
    if (isMissingFile(entry)) {
        // The tool's own database is made on first use.
        QDir().mkpath(QFileInfo(entry->location).absolutePath());
        connection.openSqliteFile(entry->location, Connection::SqliteMode::Create);
    } else {
        openRegistered(connection, source);
    }
    // Positions 0 and 3 are read by position, IP and Password by name.
    connection.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS \"TestInfor\" (\"IP\" TEXT, \"Line\" TEXT, \"Location\" TEXT, "
        "\"StationName\" TEXT, \"Password\" TEXT)"));
    indexProgramCache(connection);
}

void indexProgramCache(Connection& connection)
{
    const QString cache = QString::fromLatin1(kCacheTable);
    const QStringList columns = columnsOf(connection, cache);
    const QString program = QString::fromLatin1(kProgramColumn);
    if (!columns.contains(program, Qt::CaseInsensitive))
        return;
    createIndex(connection, QString::fromLatin1(kProgramIndex), cache, {program});
    if (columns.size() <= tsdb::DataValueColumns::kUsed)
        return;
    createIndex(connection, QString::fromLatin1(kProgramStepIndex), cache,
                {program, columns[tsdb::DataValueColumns::kStep]});
    createIndex(connection, QString::fromLatin1(kOddStepsIndex), cache, {program}, oddStepOrLoad(columns));
}

QString oddStepOrLoad(const QStringList& cacheColumns)
{
    using namespace tsdb::DataValueColumns;
    const QString step = tsdb::quoteIdentifier(cacheColumns[kStep]);
    const QString load = tsdb::quoteIdentifier(cacheColumns[kLoadNo]);
    // Texts and bytes compare above every number; a Null load passes.
    return QStringLiteral("(%1 IS NULL OR %1 < -2147483648 OR %1 > 2147483647 OR %1 <> CAST(%1 AS INTEGER) "
                          "OR %2 < -2147483648 OR %2 > 2147483647)")
        .arg(step, load);
}

bool openExisting(Connection& connection)
{
    const QString source = QString::fromLatin1(kDataSource);
    const auto entry = LookUpDataSource(source);
    if (!entry || isMissingFile(entry))
        return false;
    openRegistered(connection, source);
    return true;
}

bool hasTable(Connection& connection, const QString& table)
{
    RecordSet rs;
    rs.open(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"),
            connection, tsdb::CursorType::Static, tsdb::LockType::ReadOnly, {table});
    return rs.recordCount() > 0;
}

QStringList columnsOf(Connection& connection, const QString& table)
{
    QStringList columns;
    if (!hasTable(connection, table))
        return columns;
    RecordSet rs;
    rs.open(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(tsdb::quoteIdentifier(table)), connection);
    for (int i = 0; i < rs.fieldCount(); ++i)
        columns << rs.fieldName(i);
    return columns;
}

QStringList firstColumnTexts(Connection& connection, const QString& query)
{
    QStringList texts;
    RecordSet rs;
    rs.open(query, connection);
    for (int i = 0; i < rs.recordCount() && !rs.eof(); ++i) {
        texts << rs.field(0).toTextOrEmpty();
        rs.moveNext();
    }
    return texts;
}

QStringList stationEntries()
{
    QStringList entries;
    Connection connection;
    open(connection);
    RecordSet rs;
    rs.open(QStringLiteral("Select * from TestInfor"), connection);
    for (int i = 0; i < rs.recordCount() && !rs.eof(); ++i) {
        const QString label = rs.fieldCount() > 3 ? rs.field(3).toTextOrEmpty() : QString();
        entries << QLatin1Char('[') + label + QLatin1Char(']') + rs.field(0).toTextOrEmpty();
        rs.moveNext();
    }
    rs.close();
    connection.close();
    return entries;
}

QString stationAddress(const QString& entry)
{
    const qsizetype bracket = entry.indexOf(QLatin1Char(']'));
    return bracket < 0 ? entry : entry.mid(bracket + 1);
}

}  // namespace korvix::QaDatabase
