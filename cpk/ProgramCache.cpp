/*
 * Copies the parameter tables of test programs into one table of the QA database, where the last
 * column tells whose row it is. A refresh deletes the rows of the chosen programs, then for each
 * one points a shared data source at its folder, opens it and copies the rows in a transaction.
 * Deleting must come first, because copying only adds rows. Listing and deleting open their own
 * connection and do nothing when the table does not exist yet.
 */
#include "cpk/ProgramCache.h"

#include "app/DsnRegistry.h"
#include "app/EventPump.h"
#include "cpk/QaDatabase.h"
#include "tsdb/DataError.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"

namespace korvix {

using tsdb::Connection;
using tsdb::DataError;
using tsdb::RecordSet;

namespace {

const QString kCache = QString::fromLatin1(QaDatabase::kCacheTable);
const QString kTempSource = QStringLiteral("KorvixTemp");

void deleteRows(Connection& qa, const QString& program)
{
    qa.execute(QStringLiteral("DELETE FROM \"TPInformation\" WHERE \"TPName\" = ?"), {program});
}

}  // namespace

bool ProgramCache::isProgramFolderName(const QString& name)
{
    // Trimming serves the empty and dot tests, so " .. " is refused like ".."; separators and NUL
    // are looked for in the name as given.
    const QString t = name.trimmed();
    return !t.isEmpty() && t != QLatin1String(".") && t != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

QStringList ProgramCache::ListCachedPrograms()
{
    QStringList names;
    Connection qa;
    QaDatabase::open(qa);
    // The table first appears when a program is copied, so a new database has nothing to query.
    if (!QaDatabase::hasTable(qa, kCache))
        return names;
    RecordSet rs;
    rs.open(QStringLiteral("Select TPName from TPInformation Group By TPName"), qa);
    for (int i = 0; i < rs.recordCount() && !rs.eof(); ++i) {
        names << rs.field(0).toTextOrEmpty();
        rs.moveNext();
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

int ProgramCache::CopyProgram(Connection& qa, Connection& source, const QString& program)
{
    RecordSet rows;
    rows.open(QStringLiteral("Select * from [4100_Func_DataValue.DB]"), source);
    const int fields = rows.fieldCount();
    QStringList sourceColumns;
    for (int i = 0; i < fields; ++i)
        sourceColumns << rows.fieldName(i);
    if (fields < 7)
        throw DataError(QStringLiteral("The parameter table of the program \"%1\" has %2 columns; "
                                       "at least 7 are needed")
                            .arg(program)
                            .arg(fields));

    // One mark more than the source has columns: 7 columns give 8 marks, the last for the program
    // name.
    QStringList marks;
    for (int i = 0; i <= fields; ++i)
        marks << QStringLiteral("?");
    const QString insert =
        QStringLiteral("INSERT INTO \"TPInformation\" VALUES (%1)").arg(marks.join(", "));
    QStringList expected = sourceColumns;
    expected << QString::fromLatin1(QaDatabase::kProgramColumn);

    int copied = 0;
    qa.beginTransaction();
    try {
        // An empty column list is taken to mean that the table does not exist, and this program's
        // columns then define it.
        QStringList cacheColumns = QaDatabase::columnsOf(qa, kCache);
        if (cacheColumns.isEmpty()) {
            // Untyped columns keep every value as the program stores it.
            QStringList definitions;
            for (const QString& c : sourceColumns)
                definitions << tsdb::quoteIdentifier(c);
            // This name must stay equal to kProgramColumn, or the comparison below would refuse
            // the next program.
            definitions << QStringLiteral("\"TPName\" TEXT");
            qa.execute(QStringLiteral("CREATE TABLE \"TPInformation\" (%1)").arg(definitions.join(", ")));
            cacheColumns = expected;
        }
        // Names and order must both match, because the INSERT lists no columns and binds by
        // position; a reordered source would put values under the wrong headings.
        if (cacheColumns != expected)
            throw DataError(QStringLiteral("The parameter table of the program \"%1\" has other columns "
                                           "(%2) than the program cache TPInformation (%3); the program "
                                           "was not cached")
                                .arg(program, sourceColumns.join(", "),
                                     cacheColumns.mid(0, cacheColumns.size() - 1).join(", ")));
        const int count = rows.recordCount();
        for (int r = 0; r < count && !rows.eof(); ++r) {
            QVariantList values;
            values.reserve(fields + 1);
            for (int i = 0; i < fields; ++i)
                values << rows.field(i).raw();
            values << program;
            qa.execute(insert, values);
            ++copied;
            rows.moveNext();
            pumpEvents();
        }
        qa.commitTransaction();
    } catch (...) {
        // The program is cached whole or not at all.
        if (qa.inTransaction())
            qa.rollbackTransaction();
        // Passing the error on ends the refresh at this program, before its hooks are called;
        // programs committed earlier stay cached.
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
    // Every chosen program leaves the cache before any is copied again.
    if (QaDatabase::hasTable(qa, kCache)) {
        for (const QString& program : programs) {
            deleteRows(qa, program);
            pumpEvents();
        }
    }
    int done = 0;
    for (const QString& program : programs) {
        // A stop here leaves this program and those after it without cached rows, since the loop
        // above has already deleted them.
        if (hooks.stopRequested && hooks.stopRequested())
            return Outcome::Stopped;
        if (!isProgramFolderName(program))
            throw DataError(QStringLiteral("\"%1\" is not the name of a program folder").arg(program));
        // The same data source name is registered anew for each program, so the source is opened
        // only after this call and closed before the next round.
        if (!RegisterParadoxDsn(kTempSource, tsdb::ProgramFolder(root, program), QString()))
            return Outcome::RegistrationFailed;
        Connection source;
        source.open(kTempSource);
        CopyProgram(qa, source, program);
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

void ProgramCache::FillFromHome(const QString& home, const QStringList& programs)
{
    // A failed registration is the one failure Refresh() returns instead of throwing, so it
    // becomes an exception here. Without hooks, Stopped cannot come back.
    if (Refresh(home, programs) == Outcome::RegistrationFailed)
        throw DataError(QStringLiteral("The data source KorvixTemp could not be registered"));
}

}  // namespace korvix
