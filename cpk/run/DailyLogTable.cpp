#include "cpk/run/DailyLogTable.h"

#include "cpk/run/ErrorDescription.h"
#include "cpk/run/LogSources.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/FieldValue.h"
#include "tsdb/RecordSet.h"

#include <algorithm>

namespace korvix {

using tsdb::DataError;

QString DailyLogTable::Cell::shownText() const
{
    return real ? tsdb::FieldValue::textOfReal(*number) : text;
}

QString DescribeLoadFault(const std::exception& e, const LogReadPosition& at)
{
    const QString fault = ErrorDescription(e);
    if (!at.table.isEmpty() && (at.record > 0 || !fault.contains(at.table)))
        return LogSources::describe(at.table, at.record, at.serial, at.item) + QStringLiteral(": ") + fault;
    return fault;
}

namespace {

DailyLogTable startReading(const QString& table, LogReadPosition& at)
{
    DailyLogTable out;
    out.fileName = table + QStringLiteral(".db");
    at = {out.fileName, 0, {}, {}};
    return out;
}

// The header and at most `wanted` records of the table `alias` is pointed at.
std::optional<DailyLogTable> readPointedTable(tsdb::Connection& connection, const QString& alias,
                                              const QString& table, int wanted, LogReadPosition& at,
                                              const std::function<bool()>& stop, DailyLogTable out);

}  // namespace

std::optional<DailyLogTable> ReadDailyLogTable(tsdb::Connection& connection, const QString& alias,
                                               const QString& table, int wanted, LogReadPosition& at,
                                               const std::function<bool()>& stop, const QString& file)
{
    DailyLogTable out = startReading(table, at);
    // Only the records a run can use are read; the record count comes from
    // the header, read on pointing (with those records' blocks).
    if (file.isEmpty() ? !connection.pointAlias(alias, table) : !connection.pointAliasAtFile(alias, file, wanted)) {
        if (file.isEmpty())
            throw DataError(QStringLiteral("The table %1 does not exist").arg(table));
        out.gone = true;
        return out;
    }
    return readPointedTable(connection, alias, table, wanted, at, stop, std::move(out));
}

std::optional<DailyLogTable> ReadDailyLogTable(tsdb::Connection& connection, const QString& alias,
                                               const QString& table, int wanted, LogReadPosition& at,
                                               const std::function<bool()>& stop, px::ReadOnlyFile file)
{
    DailyLogTable out = startReading(table, at);
    connection.pointAliasAtFile(alias, std::move(file), wanted);
    return readPointedTable(connection, alias, table, wanted, at, stop, std::move(out));
}

namespace {

std::optional<DailyLogTable> readPointedTable(tsdb::Connection& connection, const QString& alias,
                                              const QString& table, int wanted, LogReadPosition& at,
                                              const std::function<bool()>& stop, DailyLogTable out)
{
    tsdb::RecordSet rs;
    rs.open(QStringLiteral("SELECT * FROM %1 LIMIT ?").arg(alias), connection, tsdb::CursorType::Static,
            tsdb::LockType::ReadOnly, {wanted});
    const auto recordCount = connection.recordCount(alias);
    if (!recordCount)
        throw DataError(QStringLiteral("The table %1 does not exist").arg(table));
    out.records = qint64(*recordCount);
    const int fields = rs.fieldCount();
    // The statement's own list: tables of one layout share it.
    out.fieldNames = rs.fieldNames();
    if (out.empty())
        return out;
    out.loaded = std::min(wanted, rs.recordCount());
    out.serialField = LogSources::serialColumnOf(out.fieldNames);
    out.rows.reserve(std::size_t(out.loaded));
    for (int r = 1; r <= out.loaded && !rs.eof(); ++r) {
        if (stop())
            return std::nullopt;
        at.record = r;
        at.serial.clear();
        // Each cell made once, as it is read: not made empty first.
        std::vector<DailyLogTable::Cell>& row = out.rows.emplace_back();
        row.reserve(std::size_t(fields));
        int c = 0;
        try {
            for (; c < fields; ++c) {
                if (const auto real = rs.storedReal(c)) {
                    row.push_back({QString(), real, true});
                } else {
                    const tsdb::FieldValue value = rs.field(c);
                    row.push_back({value.toTextOrEmpty(), value.storedNumber(), false});
                }
                if (c == out.serialField)
                    at.serial = row.back().shownText();
            }
        } catch (...) {
            // The item is named only for a fault, not for every cell read.
            at.item = out.fieldNames[c];
            throw;
        }
        at.item = out.fieldNames.last();  // as a fault of the next read finds it
        rs.moveNext();
    }
    // Nothing of a table outlives its pass but the cells copied: the next
    // table takes the binding's place.
    rs.close();
    return out;
}

}  // namespace

}  // namespace korvix
