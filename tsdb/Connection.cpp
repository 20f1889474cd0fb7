/*
 * Runs SQL over one of two kinds of source behind a single SQLite handle: an in-memory database
 * whose tables are bound to Paradox files as statements name them, or an ordinary SQLite file. A
 * non-null m_impl->tables marks the Paradox kind, and the methods branch on it. A statement
 * travels from prepare() to the caller and back through recycle() into a cache that prepare()
 * searches first. That cache is emptied whenever a binding changes or goes. Opening a source
 * closes the one before, so one object serves one source at a time.
 */
#include "tsdb/Connection.h"

#include "app/DsnRegistry.h"
#include "tsdb/AtomicRewrite.h"
#include "tsdb/ParadoxTables.h"
#include "tsdb/Statement.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace korvix::tsdb {
namespace {

// How long a call on an SQLite file waits for another connection's lock before it fails as busy.
// The in-memory database of a Paradox source has no such rival and gets no timeout.
constexpr int kBusyTimeoutMs = 5000;
// More distinct tables than any statement of the tool names; a guard against
// a binding that does not take.
constexpr int kMaxBindingsPerStatement = 64;

// Decides whether the text SQLite left unread after the first statement holds anything to run.
// "SELECT 1; " passes and "SELECT 1; SELECT 2" does not; a comment after the semicolon is refused
// too, since just semicolons and blanks are let through. A null tail counts as empty.
bool onlySeparatorsLeft(const char* tail)
{
    for (const char* p = tail; p && *p; ++p)
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    return true;
}

}  // namespace

// Statements done with, by their text, to be run again without preparing.
// Each binding of a table changes the schema, after which SQLite prepares a
// kept statement again itself; a dropped binding would leave it naming no
// table, so the kept ones go whenever a binding does.
class StatementCache {
public:
    static constexpr std::size_t kCapacity = 8;

    // Hands the statement over for good: the entry leaves the cache, so neither a second caller
    // nor clear() can touch a statement in use. Equal SQL asked for meanwhile is prepared anew,
    // and both may later be kept under the same text. Texts are compared byte for byte, so one
    // more blank is a miss.
    std::optional<Connection::Prepared> take(const QByteArray& sql)
    {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->first == sql) {
                Connection::Prepared statement = std::move(it->second);
                m_kept.erase(it);
                return statement;
            }
        }
        return std::nullopt;
    }
    void keep(Connection::Prepared statement)
    {
        // The reset closes the statement's cursor, which pointed() relies on. It leaves the old
        // parameter values in place, hence the separate call to clear them. Its return code only
        // repeats the error of the last step, so it is not looked at.
        sqlite3_reset(statement.statement);
        sqlite3_clear_bindings(statement.statement);
        // With 8 kept, a ninth pushes out the front one. As take() removes and this method
        // appends, the front is the statement handed back longest ago.
        if (m_kept.size() >= kCapacity) {
            sqlite3_finalize(m_kept.front().second.statement);
            m_kept.erase(m_kept.begin());
        }
        // Copied, because the text SQLite returns is freed together with the statement.
        QByteArray sql(sqlite3_sql(statement.statement));
        m_kept.emplace_back(std::move(sql), std::move(statement));
    }
    // Reaches just the statements at rest in here; those handed out by take() stay valid. The
    // vector's own destruction finalizes nothing, so closeDatabase() calls this before the handle
    // is closed.
    void clear()
    {
        for (auto& [sql, statement] : m_kept)
            sqlite3_finalize(statement.statement);
        m_kept.clear();
    }

private:
    std::vector<std::pair<QByteArray, Connection::Prepared>> m_kept;  // oldest first
};

namespace {

// Kept statements hold no cursor: re-pointing cannot pull a file from under
// a statement that is being read. A new binding makes them stale.
bool pointed(StatementCache& kept, ParadoxTables::Alias result)
{
    // Rebound costs the kept statements; an alias moved within its old binding leaves them usable,
    // and both count as success.
    if (result == ParadoxTables::Alias::Rebound)
        kept.clear();
    return result != ParadoxTables::Alias::NoSuchTable;
}

}  // namespace

// A non-null `tables` implies a non-null `db`: opening sets them in that order once install() has
// succeeded, and close() resets `tables` last.
struct Connection::Impl {
    sqlite3* db = nullptr;
    std::unique_ptr<ParadoxTables> tables;  // Paradox sources only
    QString connectString;
    StatementCache kept;
    // Counts successful preparations; a hit in `kept` does not raise it, and close() does not set
    // it back.
    std::uint64_t prepared = 0;

    // The cache goes first. The loop below finalizes whatever statements the handle still lists,
    // and clearing the cache after it would finalize the same ones a second time.
    void closeDatabase()
    {
        kept.clear();
        if (!db)
            return;
        // sqlite3_close() refuses to close while statements remain. Asking with nullptr gives the
        // first one left each time, since the previous one is gone. Statements still held by
        // callers are finalized here too, and their pointers must not be used afterwards.
        while (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr))
            sqlite3_finalize(s);
        sqlite3_close(db);
        db = nullptr;
    }
};

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    close();
}

void Connection::open(const QString& dataSourceName, const QString& userName, const QString& password,
                      TablesRead read)
{
    // An SQLite file needs no credentials; they are accepted for the callers' sake.
    (void)userName;
    (void)password;
    // Done before the lookup, so an unknown name leaves the connection closed and not on its
    // former source.
    close();
    const auto entry = LookUpDataSource(dataSourceName);
    if (!entry)
        throw DataError(QStringLiteral("Data source name not found: %1").arg(dataSourceName));
    if (entry->kind == DataSourceEntry::Kind::Paradox)
        openParadoxFolder(entry->location, read);
    else
        openSqliteFile(entry->location);
}

void Connection::openParadoxFolder(const QString& folder, TablesRead read)
{
    close();
    // A replacement cut short by a crash is undone before anything is read.
    if (read == TablesRead::Any)
        AtomicRewrite::recoverInterrupted(folder.toStdString());
    // Leftovers of rewrites cut short are no concern of a reader: the next
    // rewrite here removes them under the folder's lock (ProgramFolderLock),
    // so reading logs costs no listing of their folder for them.
    sqlite3* db = nullptr;
    // SQLite may hand back a handle even when opening fails. The message is read from it before it
    // is closed; a null handle means there was no memory for one, and closing null does nothing.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw DataError(QStringLiteral("Cannot open a connection: %1").arg(message));
    }
    // No other database files: ATTACH would create one anywhere.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    auto tables = std::make_unique<ParadoxTables>(folder);
    try {
        // Until this succeeds the handle belongs to this function alone, so a failure closes it
        // here and m_impl stays in its closed state. `tables` is declared outside the try block
        // and therefore still exists while the handle closes.
        tables->install(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    m_impl->db = db;
    m_impl->tables = std::move(tables);
    QString dir = folder;
    // The folders "/data/x" and "/data/x/" both give "DefaultDir=/data/x/;".
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    m_impl->connectString = QStringLiteral("DefaultDir=%1;").arg(dir);
}

void Connection::openSqliteFile(const QString& file, SqliteMode mode)
{
    close();
    // A missing path or a directory is refused with a message that names it. Create skips the test
    // because the file may not exist yet.
    if (mode != SqliteMode::Create && !QFileInfo(file).isFile())
        throw DataError(QStringLiteral("Could not find file '%1'.").arg(file));
    // A connection belongs to one thread; the per-call mutex would only cost time.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE;
    // Read-only replaces the flags, since SQLite takes either READONLY or READWRITE; Create adds
    // to them, since CREATE is valid only along with READWRITE.
    if (mode == SqliteMode::ReadOnly)
        flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READONLY;
    else if (mode == SqliteMode::Create)
        flags |= SQLITE_OPEN_CREATE;
    // A new database is the user's alone; SQLite gives its journal files the
    // same rights.
    if (mode == SqliteMode::Create && !QFileInfo::exists(file)) {
        // O_EXCL leaves alone a file that appeared after the test above. A failure here is passed
        // over, as sqlite3_open_v2() tries the same path next and reports its own error. The empty
        // file this leaves is a valid new database to SQLite.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    sqlite3* db = nullptr;
    // SQLite expects file names in UTF-8, unlike ::open() above, which takes the file system's
    // encoding.
    const QByteArray name = file.toUtf8();
    if (sqlite3_open_v2(name.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw DataError(QStringLiteral("Cannot open %1: %2").arg(file, message));
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Read-only covers the main file alone; without this limit ATTACH could still bring in another
    // database.
    if (mode == SqliteMode::ReadOnly)
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    m_impl->db = db;
    m_impl->connectString = QStringLiteral("DBQ=%1;").arg(file);
}

void Connection::close()
{
    // Uncommitted Paradox changes are held by `tables`, those of an SQLite file by the open
    // transaction, which shows as autocommit being off. The ROLLBACK goes straight to SQLite
    // because execute() may throw, and the destructor runs this method.
    if (m_impl->tables)
        m_impl->tables->discard();
    else if (m_impl->db && !sqlite3_get_autocommit(m_impl->db))
        sqlite3_exec(m_impl->db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The database goes before `tables`, because closing it still lets go of the virtual tables
    // that were installed and bound through that object.
    m_impl->closeDatabase();
    m_impl->tables.reset();
    m_impl->connectString.clear();
}

bool Connection::isOpen() const
{
    return m_impl->db != nullptr;
}

// Works by trial: SQLite names one missing table per attempt, and that table is bound before the
// next. A join of two unbound tables thus takes three rounds, two that fail and bind and one that
// succeeds.
Connection::Prepared Connection::prepare(const QString& sql)
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    const QByteArray text = sql.toUtf8();
    if (auto kept = m_impl->kept.take(text))
        return std::move(*kept);
    // Names bound during this call. If SQLite reports one of them missing again, its binding did
    // not take, and the loop ends with the error instead of running forever.
    QSet<QString> bound;
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_impl->db, text.constData(), int(text.size()), &statement, &tail);
        if (rc == SQLITE_OK) {
            // Success without a statement means the text held nothing but blanks or comments.
            if (!statement)
                throw DataError(QStringLiteral("The statement is empty"));
            // Finalized before the throw, or it would linger until closeDatabase().
            if (!onlySeparatorsLeft(tail)) {
                sqlite3_finalize(statement);
                throw DataError(QStringLiteral("Only one statement can be run at a time"));
            }
            ++m_impl->prepared;
            Prepared prepared{statement, {}};
            const int columns = sqlite3_column_count(statement);
            prepared.columnNames.reserve(columns);
            for (int c = 0; c < columns; ++c)
                prepared.columnNames << QString::fromUtf8(sqlite3_column_name(statement, c));
            return prepared;
        }
        // Copied at once, because the next call on the handle, such as those made while binding,
        // may overwrite SQLite's buffer.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_impl->db));
        // A missing table has no error code of its own, so the message's wording decides: "no such
        // table: Steps" gives the name "Steps". Any other error, or a source without Paradox
        // tables, ends here.
        static const QString kNoSuchTable = QStringLiteral("no such table: ");
        if (!m_impl->tables || !message.startsWith(kNoSuchTable) || bound.size() >= kMaxBindingsPerStatement)
            throw DataError(message);
        const QString name = message.mid(kNoSuchTable.size());
        if (bound.contains(name))
            throw DataError(message);
        m_impl->kept.clear();
        if (!m_impl->tables->bind(m_impl->db, name))
            throw DataError(message);
        bound.insert(name);
    }
}

void Connection::execute(const QString& sql, const QVariantList& parameters)
{
    // Stepped to the end so that the statement takes its full effect; rows it may return are
    // dropped.
    Statement statement(*this, sql, parameters);
    while (statement.step()) {
    }
}

QString Connection::connectString() const
{
    return m_impl->connectString;
}

QString Connection::paradoxFolder() const
{
    return m_impl->tables ? m_impl->tables->folder() : QString();
}

void Connection::beginTransaction()
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    // IMMEDIATE takes SQLite's write lock now, so a busy database shows here and not at the first
    // write.
    if (m_impl->tables)
        m_impl->tables->beginTransaction();
    else
        execute(QStringLiteral("BEGIN IMMEDIATE"));
}

QStringList Connection::commitTransaction()
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    if (m_impl->tables)
        return m_impl->tables->commit();
    execute(QStringLiteral("COMMIT"));
    return {};
}

// Does nothing on a closed connection or without a transaction. The autocommit test is needed
// because SQLite ends a transaction by itself after some errors, and a ROLLBACK would then fail.
void Connection::rollbackTransaction()
{
    if (!m_impl->db)
        return;
    if (m_impl->tables)
        m_impl->tables->discard();
    else if (!sqlite3_get_autocommit(m_impl->db))
        execute(QStringLiteral("ROLLBACK"));
}

bool Connection::inTransaction() const
{
    if (!m_impl->db)
        return false;
    if (m_impl->tables)
        return m_impl->tables->inTransaction();
    return !sqlite3_get_autocommit(m_impl->db);
}

sqlite3* Connection::handle() const
{
    return m_impl->db;
}

std::uint64_t Connection::recordsReadFromFiles() const
{
    // The count lives in `tables`, so a closed connection answers 0 here instead of throwing.
    return m_impl->tables ? m_impl->tables->recordsRead() : 0;
}

int Connection::keyFieldCount(const QString& table) const
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    return m_impl->tables ? m_impl->tables->keyFieldCount(table) : 0;
}

std::optional<px::TableInfo> Connection::tableInfo(const QString& table) const
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    return m_impl->tables ? m_impl->tables->tableInfo(table) : std::nullopt;
}

bool Connection::hasTable(const QString& table) const
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    return m_impl->tables && m_impl->tables->exists(table);
}

QString Connection::tableFile(const QString& table) const
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    if (!m_impl->tables)
        return {};
    // decodeName() reverses the encodeName() in pointAliasAtFile(), so the name can be handed back
    // there.
    const auto file = m_impl->tables->findFile(table);
    return file ? QFile::decodeName(QByteArray::fromStdString(file->string())) : QString();
}

std::optional<px::ReadOnlyFile> Connection::openTableFile(const QString& table) const
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    if (!m_impl->tables)
        return std::nullopt;
    return m_impl->tables->openFile(table);
}

void Connection::releaseTable(const QString& table)
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    if (m_impl->tables) {
        // All kept statements go, not just those naming this table, and they go before the virtual
        // table does.
        m_impl->kept.clear();
        m_impl->tables->unbind(m_impl->db, table);
    }
}

bool Connection::pointAlias(const QString& alias, const QString& table)
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    if (!m_impl->tables)
        return false;
    return pointed(m_impl->kept, m_impl->tables->pointAlias(m_impl->db, alias, table));
}



bool Connection::pointAliasAtFile(const QString& alias, const QString& file, int recordsWanted)
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    // An empty name is what tableFile() answers for a missing table, so its result can be passed
    // on unchecked.
    if (!m_impl->tables || file.isEmpty())
        return false;
    // A negative count becomes 0; cast directly, -1 would ask for 18446744073709551615 records.
    return pointed(m_impl->kept, m_impl->tables->pointAliasAt(m_impl->db, alias, QFile::encodeName(file).toStdString(),
                                                              std::uint64_t(std::max(0, recordsWanted))));
}

void Connection::pointAliasAtFile(const QString& alias, px::ReadOnlyFile file, int recordsWanted)
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    if (!m_impl->tables)
        throw DataError(QStringLiteral("The connection reads no Paradox tables"));
    // Called for its effect on the kept statements; the result is dropped, as the file is already
    // open.
    pointed(m_impl->kept,
            m_impl->tables->pointAliasAt(m_impl->db, alias, std::move(file), std::uint64_t(std::max(0, recordsWanted))));
}

std::optional<std::uint32_t> Connection::recordCount(const QString& table) const
{
    if (!m_impl->db)
        throw DataError(QStringLiteral("The connection is not open"));
    return m_impl->tables ? m_impl->tables->recordCount(table) : std::nullopt;
}

std::uint64_t Connection::statementsPrepared() const
{
    return m_impl->prepared;
}

// Takes back what prepare() gave out. The caller must not use the statement afterwards, as the
// cache may finalize it at any later call.
void Connection::recycle(Prepared statement)
{
    if (!statement.statement)
        return;
    // After close() every statement of the connection is finalized already.
    if (!m_impl->db)
        return;
    m_impl->kept.keep(std::move(statement));
}

std::uint64_t Connection::folderListings() const
{
    return m_impl->tables ? m_impl->tables->folderListings() : 0;
}

std::uint64_t Connection::fileLookups() const
{
    return m_impl->tables ? m_impl->tables->fileLookups() : 0;
}

QString quoteIdentifier(const QString& name)
{
    // A zero character would end the statement text early inside the quotes.
    if (name.contains(QChar(0)))
        throw DataError(QStringLiteral("A table or column name holds a zero character"));
    QString out = name;
    // Doubling is SQL's way to write a quote inside quotes: a"b becomes "a""b".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace korvix::tsdb
