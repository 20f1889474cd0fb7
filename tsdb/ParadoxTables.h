#pragma once

#include "tsdb/paradox/ParadoxTypes.h"
#include "tsdb/paradox/ReadOnlyFile.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

struct sqlite3;

namespace korvix::tsdb {

// The Paradox tables of one folder as virtual tables of one SQLite
// connection. A table is bound when a statement first names it; its rows are
// streamed from the file until the first change, then held in memory until
// the changes are committed (one atomic rewrite of every changed table) or
// discarded. Outside a transaction each write statement commits itself.
class ParadoxTables {
public:
    explicit ParadoxTables(QString folder);
    ~ParadoxTables();
    ParadoxTables(const ParadoxTables&) = delete;
    ParadoxTables& operator=(const ParadoxTables&) = delete;

    const QString& folder() const;

    // Registers the module on `db`; this object must outlive the connection.
    void install(sqlite3* db);
    // Creates the virtual table `sqlName` when the folder holds a table file
    // of that name (case-insensitive, ".DB" optional). False when none does.
    bool bind(sqlite3* db, const QString& sqlName);
    // Whether the folder holds a table file `sqlName` names, found as bind()
    // finds it.
    bool exists(const QString& sqlName);
    // That file; nullopt when there is none.
    std::optional<std::filesystem::path> findFile(const QString& sqlName);
    // That file opened, found by opening it (TableFileNames::open).
    std::optional<px::ReadOnlyFile> openFile(const QString& sqlName);
    // What pointAlias() did.
    enum class Alias {
        NoSuchTable,  // nothing changed
        Repointed,    // the alias's binding now reads the table: no statement changes
        Rebound,      // the table has another layout: the alias is bound anew when next named
    };
    // Points the SQL name `alias` at the table file `sqlName` names, for
    // reading: statements naming `alias` read that table from now on. While
    // the tables it is pointed at have one layout (the same fields), one
    // binding serves them all and statements prepared for it stay valid.
    // Throws DataError for a damaged table, or while the alias's table holds
    // changes not yet committed.
    Alias pointAlias(sqlite3* db, const QString& alias, const QString& sqlName);
    // The same for a file findFile() found, without looking it up again;
    // NoSuchTable when it has gone since. With `recordsWanted` records to be
    // read, the blocks holding them are read with the header.
    Alias pointAliasAt(sqlite3* db, const QString& alias, const std::filesystem::path& file,
                       std::uint64_t recordsWanted = 0);
    // The same for a file openFile() opened.
    Alias pointAliasAt(sqlite3* db, const QString& alias, px::ReadOnlyFile file, std::uint64_t recordsWanted = 0);
    // Drops the binding `sqlName` made, with everything read for it, unless
    // it holds changes not yet committed; a later statement binds it again.
    void unbind(sqlite3* db, const QString& sqlName);

    void beginTransaction();
    // Throws DataError; afterwards nothing is pending. Returns the warnings
    // of a change that was made (AtomicRewrite::replaceTables).
    QStringList commit();
    void discard();
    bool inTransaction() const;
    bool hasChanges() const;

    // Records decoded from table files so far (streaming diagnostics).
    std::uint64_t recordsRead() const;
    // How often the folder was listed to match a name without regard to case.
    std::uint64_t folderListings() const;
    // How often a table file's name was looked up.
    std::uint64_t fileLookups() const;
    // Leading key columns of the table `sqlName` names (0: unkeyed).
    // Throws DataError when the folder holds no such table.
    int keyFieldCount(const QString& sqlName) const;
    // The header facts (fields, keys, record count) of the table `sqlName`
    // names, matched as statements bind names; nullopt when there is none.
    // A table bound already answers from what it read.
    std::optional<px::TableInfo> tableInfo(const QString& sqlName) const;
    // Its record count alone (a name pointed at a table answers without a copy).
    std::optional<std::uint32_t> recordCount(const QString& sqlName) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace korvix::tsdb
