/*
 * Reads a Paradox table whole into memory and replaces its rows in one atomic rewrite.
 * ReadWholeTable fills either `stored`, with fields decoded on request, or `records`, and the
 * accessors choose between them by whether `stored` is set. A job reads, works out new rows and
 * passes them with the same WholeTable to one of the Replace functions, which meet in replaceWith.
 */
#include "tsdb/WholeTable.h"

#include "app/DisplayText.h"
#include "tsdb/AtomicRewrite.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/paradox/TableReader.h"

#include <QFile>

namespace korvix::tsdb {
namespace {

QStringList replaceWith(const WholeTable& table, AtomicRewrite::Table replacement)
{
    // The new rows were worked out from what was read, so writing them over a file that has
    // changed since would lose that change.
    if (!(FileIdentity::of(table.file) == table.readAs))
        throw ChangedMeanwhile(table.file);
    std::vector<AtomicRewrite::Table> tables;
    tables.push_back(std::move(replacement));
    return AtomicRewrite::replaceTables(std::move(tables));
}

}  // namespace

// The first match wins when two names differ in case alone.
int WholeTable::columnPosition(const QString& column) const
{
    for (std::size_t i = 0; i < info.fields.size(); ++i)
        if (QString::fromStdString(info.fields[i].name).compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    throw NoSuchColumn(name, column);
}

std::size_t WholeTable::recordCount() const
{
    return stored ? stored->count() : records.size();
}

// The indexes into `records` are not checked; both must be below the counts.
px::Value WholeTable::value(std::size_t record, std::size_t column) const
{
    return stored ? stored->value(record, column) : records[record][column];
}

bool WholeTable::isNull(std::size_t record, std::size_t column) const
{
    return stored ? stored->isNull(record, column) : records[record][column].isNull();
}

bool WholeTable::holdsText(std::size_t record, std::size_t column) const
{
    if (!stored)
        return records[record][column].kind == px::Value::Kind::Text;
    // Without blob fields only an Alpha holds text, and it does unless blank.
    return info.fields[column].type == px::FieldType::Alpha && !stored->isNull(record, column);
}

std::vector<px::Record> WholeTable::takeRecords()
{
    if (!stored)
        return std::move(records);
    // Stored bytes and decoded records are in memory together until the reset below, so this is
    // the peak of memory use.
    std::vector<px::Record> decoded(stored->count());
    for (std::size_t r = 0; r < decoded.size(); ++r) {
        decoded[r].reserve(columnCount());
        for (std::size_t c = 0; c < columnCount(); ++c)
            decoded[r].push_back(stored->value(r, c));
    }
    // With the bytes gone the accessors turn to `records`, which ReadWholeTable left empty for
    // such a table, so recordCount() gives 0.
    stored.reset();
    return decoded;
}

WholeTable ReadWholeTable(const Connection& connection, const QString& name)
{
    const QString file = connection.tableFile(name);
    if (file.isEmpty())
        throw DataError(QStringLiteral("no such table: %1").arg(name));
    WholeTable table;
    table.name = name;
    table.file = std::filesystem::path(QFile::encodeName(file).toStdString());
    // Taken before reading, so that a replacement in between is seen as a change.
    table.readAs = FileIdentity::of(table.file);
    try {
        const auto reader = px::TableReader::openWhole(table.file);
        table.info = reader->info();
        if (px::StoredRecords::canHold(table.info)) {
            table.stored.emplace(px::readStoredRecords(*reader));
        } else {
            table.records.reserve(table.info.recordCount);
            px::Record record;
            while (reader->next(record))
                table.records.push_back(std::move(record));
        }
    } catch (const px::ParadoxError& e) {
        // The codec's message can contain names from the file, so it is escaped before it is
        // passed on.
        throw DataError(escapedName(QString::fromStdString(e.what())));
    }
    return table;
}

QStringList ReplaceWholeTable(const WholeTable& table, std::vector<px::Record> records)
{
    return replaceWith(table, {table.file, std::move(records)});
}

QStringList ReplaceWholeTableAsBlocks(const WholeTable& table, px::PackedBlocks blocks)
{
    // The plain records in the middle stay empty, as the packed blocks take their place.
    return replaceWith(table, {table.file, {}, std::move(blocks)});
}

}  // namespace korvix::tsdb
