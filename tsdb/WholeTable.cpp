#include "tsdb/WholeTable.h"

#include "app/DisplayText.h"
#include "tsdb/AtomicRewrite.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/paradox/TableReader.h"

#include <QFile>

namespace korvix::tsdb {

int WholeTable::columnPosition(const QString& column) const
{
    for (std::size_t i = 0; i < info.fields.size(); ++i)
        if (QString::fromStdString(info.fields[i].name).compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    throw NoSuchColumn(name, column);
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
        const auto reader = px::TableReader::open(table.file);
        table.info = reader->info();
        table.records.reserve(table.info.recordCount);
        px::Record record;
        while (reader->next(record))
            table.records.push_back(std::move(record));
    } catch (const px::ParadoxError& e) {
        throw DataError(escapedName(QString::fromStdString(e.what())));
    }
    return table;
}

QStringList ReplaceWholeTable(const WholeTable& table, std::vector<px::Record> records)
{
    if (!(FileIdentity::of(table.file) == table.readAs))
        throw ChangedMeanwhile(table.file);
    std::vector<AtomicRewrite::Table> tables;
    tables.push_back({table.file, std::move(records)});
    return AtomicRewrite::replaceTables(std::move(tables));
}

}  // namespace korvix::tsdb
