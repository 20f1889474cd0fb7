#pragma once

#include "tsdb/DataError.h"
#include "tsdb/paradox/ParadoxTypes.h"
#include "tsdb/paradox/ReadOnlyFile.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace korvix::tsdb {

// A connection to a registered data source, opened by name.
// Paradox sources: an in-memory SQLite connection whose tables are the .DB
// files of the source's folder (bound on first use, names matched
// case-insensitively, with or without ".DB"). Writes are kept in the
// transaction and committed as one atomic rewrite of each changed table.
// The QA source: an SQLite database file.
class Connection {
public:
    enum class SqliteMode { ReadWrite, ReadOnly, Create };
    // What a Paradox connection reads. Rewrites replace program tables only,
    // never the daily logs, so a connection that reads logs alone has no
    // interrupted rewrite to undo first (undoing one lists the folder: tens
    // of thousands of log files). A rewrite undoes them itself before it
    // begins, whatever the connection.
    enum class TablesRead { Any, LogsOnly };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Resolves `dataSourceName` through the data-source registry.
    void open(const QString& dataSourceName, const QString& userName = {}, const QString& password = {},
              TablesRead read = TablesRead::Any);
    // Opens a Paradox folder or an SQLite file directly, without the registry.
    void openParadoxFolder(const QString& folder, TablesRead read = TablesRead::Any);
    void openSqliteFile(const QString& file, SqliteMode mode = SqliteMode::ReadWrite);
    void close();  // rolls back an uncommitted transaction
    bool isOpen() const;

    // A statement without result rows; names and numbers as bound parameters.
    void execute(const QString& sql, const QVariantList& parameters = {});
    // "DefaultDir=<folder>;" for Paradox sources, "DBQ=<file>;" for the QA one.
    QString connectString() const;
    // The folder of an open Paradox source; empty for the QA source.
    QString paradoxFolder() const;

    void beginTransaction();
    // Paradox: the atomic rewrite of every changed table. Returns warnings
    // about a change that was made and stands (its journal stayed); the
    // caller shows them.
    QStringList commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const;

    sqlite3* handle() const;  // for the record-set layer
    // A prepared statement with the names of its result columns, read once:
    // a statement run again brings its names along.
    struct Prepared {
        sqlite3_stmt* statement = nullptr;
        QStringList columnNames;
    };
    // Prepares one statement, binding the Paradox tables it names on the way;
    // the caller hands it back to recycle() (tsdb/Statement.h does). Throws
    // DataError.
    Prepared prepare(const QString& sql);
    // Records decoded from Paradox files through this connection so far.
    std::uint64_t recordsReadFromFiles() const;
    // The number of leading columns that form the primary key of a Paradox
    // table of this source (0 when it is unkeyed, and for the QA source).
    // Throws DataError when the table does not exist.
    int keyFieldCount(const QString& table) const;
    // The header facts (fields, keys, record count) of a Paradox table of
    // this source, its name matched as statements match it; nullopt when
    // there is no such table (and always for the QA source). A table a
    // statement has bound answers without reading its file again.
    std::optional<px::TableInfo> tableInfo(const QString& table) const;
    // Whether this Paradox source holds the table `table` names, found as
    // statements find it (false for the QA source).
    bool hasTable(const QString& table) const;
    // The file of that table, for pointAliasAtFile(); empty when there is none.
    QString tableFile(const QString& table) const;
    // That file opened: found by opening it, so that a run that counts its
    // tables first and reads them later asks the folder once for each.
    // nullopt when there is none.
    std::optional<px::ReadOnlyFile> openTableFile(const QString& table) const;
    // Drops what binding `table` for a statement kept (its virtual table and
    // the header read for it), so that a run over thousands of tables keeps
    // nothing per table; naming it again binds it anew. A table with
    // uncommitted changes stays bound. Nothing happens for the QA source.
    void releaseTable(const QString& table);
    // Points the name `alias` at the Paradox table `table` for reading:
    // statements naming `alias` read that table until it is pointed
    // elsewhere. Daily tables of one layout (the same fields) share one
    // binding, and a statement run on the alias before runs again without
    // being prepared again, so that reading thousands of them costs little
    // more than reading their headers. tableInfo(alias) answers for the
    // table. False when there is no such table; throws DataError for a
    // damaged one. Writing through an alias is refused.
    bool pointAlias(const QString& alias, const QString& table);
    // The same for a file tableFile() gave, without looking its name up
    // again: a run that counted its tables first finds each once. False
    // when the file has gone since.
    // With `recordsWanted` records to be read, the blocks that hold them are
    // read with the header, in one request.
    bool pointAliasAtFile(const QString& alias, const QString& file, int recordsWanted = 0);
    // The same for a file openTableFile() opened (never gone since).
    void pointAliasAtFile(const QString& alias, px::ReadOnlyFile file, int recordsWanted = 0);
    // The record count of a table's header, as tableInfo(table) gives it,
    // without copying the rest; nullopt when there is no such table.
    std::optional<std::uint32_t> recordCount(const QString& table) const;
    // Statements prepared since the connection opened (a diagnostic: a
    // statement run again is taken from the ones kept).
    std::uint64_t statementsPrepared() const;
    // For Statement: a statement done with, kept to be run again, or finalized.
    void recycle(Prepared statement);

    // How often the source's folder was listed to match a name without
    // regard to case (a diagnostic: names are found without listing).
    std::uint64_t folderListings() const;
    // How often a table's file name was looked up (a diagnostic: a run
    // looks each daily table up once).
    std::uint64_t fileLookups() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Quotes a table or column name built from data so that no character of it
// can change the statement.
QString quoteIdentifier(const QString& name);

}  // namespace korvix::tsdb
