#include "cpk/qa/ProgramCache.h"

#include "app/DsnRegistry.h"
#include "app/EventPump.h"
#include "cpk/qa/NameSpelling.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/DataError.h"
#include "tsdb/ProgramFolderLock.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"

namespace korvix {

using tsdb::Connection;
using tsdb::DataError;
using tsdb::RecordSet;

namespace {

const QString kCache = QString::fromLatin1(QaDatabase::kCacheTable);
const QString kTempSource = QStringLiteral("KorvixTemp");

// Every spelling of `program` in the cache, ignoring case (as the original
// Access database compared names; SQLite's NOCASE folds ASCII letters only).
QStringList spellingsOf(Connection& qa, const QString& program)
{
    return NameSpelling::spellingsIn(ProgramCache::CachedNames(qa, true), program);
}

// The distinct names, found by one seek of the index per name rather than
// by reading every cached row.
const QString kNamesByIndex = QStringLiteral(
    "SELECT n FROM ("
    " WITH RECURSIVE names(n) AS ("
    "  SELECT (SELECT min(TPName) FROM TPInformation INDEXED BY \"TPInformation_TPName\")"
    "  UNION ALL"
    "  SELECT (SELECT min(TPName) FROM TPInformation INDEXED BY \"TPInformation_TPName\" WHERE TPName > names.n)"
    "  FROM names WHERE names.n IS NOT NULL)"
    " SELECT n FROM names WHERE n IS NOT NULL"
    " UNION ALL"
    " SELECT NULL WHERE EXISTS (SELECT 1 FROM TPInformation INDEXED BY \"TPInformation_TPName\""
    "                           WHERE TPName IS NULL))"
    " ORDER BY %1");
const QString kByFirstRow =
    QStringLiteral("(SELECT min(rowid) FROM TPInformation INDEXED BY \"TPInformation_TPName\" WHERE TPName IS n)");
const QString kSorted = QStringLiteral("n");

}  // namespace

QStringList ProgramCache::CachedNames(Connection& qa, bool inStoredOrder)
{
    try {
        return QaDatabase::firstColumnTexts(qa, kNamesByIndex.arg(inStoredOrder ? kByFirstRow : kSorted));
    } catch (const DataError&) {
        // No index (a file that could not take it): the names as a scan finds them.
        return QaDatabase::firstColumnTexts(qa, inStoredOrder
                                                    ? QStringLiteral("SELECT DISTINCT TPName FROM TPInformation")
                                                    : QStringLiteral("SELECT TPName FROM TPInformation GROUP BY TPName"));
    }
}

namespace {

void deleteRows(Connection& qa, const QString& program)
{
    for (const QString& spelling : spellingsOf(qa, program))
        qa.execute(QStringLiteral("DELETE FROM \"TPInformation\" WHERE \"TPName\" = ?"), {spelling});
}

}  // namespace

QString ProgramCache::CachedSpelling(Connection& qa, const QString& program)
{
    if (!QaDatabase::hasTable(qa, kCache))
        return program;
    const QStringList spellings = spellingsOf(qa, program);
    if (spellings.isEmpty() || spellings.contains(program))
        return program;
    return spellings.first();
}

QStringList ProgramCache::ListCachedPrograms()
{
    QStringList names;
    Connection qa;
    QaDatabase::open(qa);
    if (!QaDatabase::hasTable(qa, kCache))
        return names;
    for (const QString& name : CachedNames(qa, false)) {
        // Names that differ only in case are one program, listed once.
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

void ProgramCache::Delete(const QStringList& programs)
{
    if (programs.isEmpty())
        return;
    Connection qa;
    QaDatabase::open(qa);
    if (!QaDatabase::hasTable(qa, kCache))
        return;
    for (const QString& program : programs) {
        deleteRows(qa, program);
        pumpEvents();
    }
}

int ProgramCache::PrepareCacheTable(Connection& qa, const QStringList& sourceColumns, const QString& refused)
{
    QStringList cacheColumns = QaDatabase::columnsOf(qa, kCache);
    if (cacheColumns.isEmpty()) {
        // Named after the first program cached; untyped columns keep every
        // value as the program stores it.
        QStringList definitions;
        for (const QString& column : sourceColumns)
            definitions << tsdb::quoteIdentifier(column);
        definitions << QStringLiteral("\"TPName\" TEXT");
        qa.execute(QStringLiteral("CREATE TABLE \"TPInformation\" (%1)").arg(definitions.join(", ")));
        QaDatabase::indexProgramCache(qa);
        cacheColumns = QaDatabase::columnsOf(qa, kCache);
    }
    const int cacheFields = int(cacheColumns.size()) - 1;
    if (cacheFields < kKeptPositions
        || !NameSpelling::sameName(cacheColumns.last(), QString::fromLatin1(QaDatabase::kProgramColumn)))
        throw DataError(QStringLiteral("The program cache TPInformation has the columns %1; it needs at least "
                                       "%2 parameter columns followed by TPName. %3")
                            .arg(cacheColumns.join(", "))
                            .arg(kKeptPositions)
                            .arg(refused));
    return cacheFields;
}

QString ProgramCache::InsertStatement(int cacheFields)
{
    // By position, whatever the columns are called: a cache position the
    // program's table does not have stays Null, a position beyond the
    // cache's is not kept.
    QStringList marks;
    for (int i = 0; i <= cacheFields; ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO \"TPInformation\" VALUES (%1)").arg(marks.join(", "));
}

void ProgramCache::DeleteProgramRows(Connection& qa, const QString& program)
{
    deleteRows(qa, program);
}

namespace {

// Every row of the program's parameter table, read whole (a static record
// set), refused when it has too few columns to be cached.
void readParameterTable(RecordSet& rows, Connection& source, const QString& program)
{
    rows.open(QStringLiteral("Select * from [4100_Func_DataValue.DB]"), source);
    if (rows.fieldCount() < ProgramCache::kKeptPositions)
        throw DataError(QStringLiteral("The parameter table of the program \"%1\" has %2 columns; "
                                       "at least %3 are needed")
                            .arg(program)
                            .arg(rows.fieldCount())
                            .arg(ProgramCache::kKeptPositions));
}

}  // namespace

QString ProgramCache::ParameterTableProblem(Connection& source, const QString& program)
{
    try {
        RecordSet rows;
        readParameterTable(rows, source, program);
        return QString();
    } catch (const DataError& e) {
        return e.description();
    }
}

int ProgramCache::ReplaceProgram(Connection& qa, Connection& source, const QString& program)
{
    // Read whole before the cache is touched: a table that cannot be read
    // costs the program none of its cached rows.
    RecordSet rows;
    readParameterTable(rows, source, program);
    const int fields = rows.fieldCount();

    QStringList sourceColumns;
    for (int i = 0; i < fields; ++i)
        sourceColumns << rows.fieldName(i);

    int copied = 0;
    qa.beginTransaction();
    try {
        const int cacheFields =
            PrepareCacheTable(qa, sourceColumns, QStringLiteral("The program \"%1\" was not cached").arg(program));
        deleteRows(qa, program);
        const QString insert = InsertStatement(cacheFields);
        const int count = rows.recordCount();
        for (int r = 0; r < count && !rows.eof(); ++r) {
            QVariantList values;
            values.reserve(cacheFields + 1);
            for (int i = 0; i < cacheFields; ++i)
                values << (i < fields ? rows.field(i).raw() : QVariant());
            values << program;
            qa.execute(insert, values);
            ++copied;
            rows.moveNext();
            pumpEvents();
        }
        qa.commitTransaction();
    } catch (...) {
        // The program keeps its old rows or has its new ones, never a part.
        if (qa.inTransaction())
            qa.rollbackTransaction();
        throw;
    }
    return copied;
}

ProgramCache::Outcome ProgramCache::Refresh(const QString& root, const QStringList& programs,
                                            const Hooks& hooks)
{
    if (programs.isEmpty())
        return Outcome::Done;
    Connection qa;
    QaDatabase::open(qa);
    int done = 0;
    for (const QString& program : programs) {
        if (hooks.stopRequested && hooks.stopRequested())
            return Outcome::Stopped;
        if (const QString problem = tsdb::ProgramNameProblem(root, program); !problem.isEmpty())
            throw DataError(problem);
        if (!RegisterParadoxDsn(kTempSource, tsdb::ProgramFolder(root, program), QString()))
            return Outcome::RegistrationFailed;
        Connection source;
        source.open(kTempSource);
        {
            // The cache gets the program as it was before a change or after it.
            const tsdb::SharedProgramFolderLock reading(source.paradoxFolder().toStdString());
            ReplaceProgram(qa, source, program);
        }
        source.close();
        if (hooks.programDone)
            hooks.programDone(program);
        ++done;
        if (hooks.progress)
            hooks.progress(done, int(programs.size()));
        pumpEvents();
    }
    return Outcome::Done;
}

QString ProgramCache::RefreshSummary(const QStringList& chosen, const QStringList& refreshed)
{
    QStringList left;
    for (const QString& program : chosen) {
        if (!refreshed.contains(program))
            left << program;
    }
    const QString done =
        QStringLiteral("refreshed: %1")
            .arg(refreshed.isEmpty() ? QStringLiteral("none") : refreshed.join(QStringLiteral(", ")));
    return left.isEmpty() ? done : done + QStringLiteral("; not refreshed: ") + left.join(QStringLiteral(", "));
}

void ProgramCache::FillFromHome(const QString& home, const QStringList& programs)
{
    if (Refresh(home, programs) == Outcome::RegistrationFailed)
        throw DataError(QStringLiteral("The data source KorvixTemp could not be registered"));
}

}  // namespace korvix
