/*
 * Reads the start of a table file, parses the header from those bytes and copies the record count
 * and column names into a DailyLogTable; the records themselves are not parsed.
 */
#include "cpk/workspace/StationLogHeader.h"

#include "app/shares/ShareFileStart.h"
#include "cpk/run/LogSources.h"
#include "tsdb/paradox/HeaderLayouts.h"
#include "tsdb/paradox/TableHeader.h"
#include "tsdb/paradox/TableReader.h"

#include <QFile>
#include <span>

namespace korvix {

namespace {

// Enough for the header of a table of some 300 columns in one read.
constexpr qint64 kFirstRead = 8192;

// The span does not own the bytes: the array must outlive it and stay unchanged.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

}  // namespace

std::optional<DailyLogTable> ReadStationLogHeader(const QString& file, const QString& table,
                                                  px::HeaderLayouts& layouts)
{
    auto start = ReadShareFileStart(file, kFirstRead);
    if (!start)
        return std::nullopt;
    // A longer header is read again, whole.
    if (const auto size = qint64(px::headerSizeOf(bytesOf(start->bytes)));
        size > start->bytes.size() && size <= start->size) {
        // A header of 12288 bytes in a file of 50000 is read again here. A header size beyond the
        // file's own is not, and the parser gets the bytes of the first read.
        start = ReadShareFileStart(file, size);
        if (!start)
            return std::nullopt;
    }
    // The parser gets the size of the whole file, not of the part read.
    const px::TableHeader header = px::dataTableHeader(bytesOf(start->bytes), std::uint64_t(start->size),
                                                       QFile::encodeName(file).toStdString(), &layouts);
    DailyLogTable out;
    out.fileName = table + QStringLiteral(".db");
    out.records = qint64(header.recordCount);
    for (const px::Field& field : header.fields)
        out.fieldNames << QString::fromStdString(field.name);
    if (!out.empty())
        out.serialField = LogSources::serialColumnOf(out.fieldNames);
    return out;
}

}  // namespace korvix
