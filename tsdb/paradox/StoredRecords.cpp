#include "tsdb/paradox/StoredRecords.h"

#include "tsdb/paradox/TableReader.h"

#include <algorithm>

namespace korvix::px {

StoredRecords::StoredRecords(TableInfo info, std::vector<std::uint8_t> file, std::vector<std::size_t> recordAt)
    : m_info(std::move(info)), m_file(std::move(file)), m_recordAt(std::move(recordAt)), m_codec(m_info.codePage)
{
    std::size_t offset = 0;
    for (const Field& f : m_info.fields) {
        if (FieldCodec::isBlob(f.type))
            throw ParadoxError(m_info.file.string() + ": field \"" + f.name
                               + "\" is a blob field, whose values are not in the records' bytes");
        m_offsets.push_back(offset);
        m_sizes.push_back(std::size_t(FieldCodec::storageSize(f)));
        offset += m_sizes.back();
    }
    const bool fits = std::all_of(m_recordAt.begin(), m_recordAt.end(),
                                  [&](std::size_t at) { return at <= m_file.size() && m_file.size() - at >= offset; });
    if (offset != std::size_t(m_info.recordSize) || !fits)
        throw ParadoxError(m_info.file.string() + ": the records' bytes do not match the record size");
}

bool StoredRecords::canHold(const TableInfo& info)
{
    return std::none_of(info.fields.begin(), info.fields.end(), [](const Field& f) { return FieldCodec::isBlob(f.type); });
}

bool StoredRecords::writeBackAsStored() const
{
    std::vector<std::size_t> byValue;
    for (std::size_t f = 0; f < m_info.fields.size(); ++f) {
        const FieldCodec::WriteBack kind = m_codec.writeBackOf(m_info.fields[f]);
        if (kind == FieldCodec::WriteBack::Never)
            return false;
        if (kind == FieldCodec::WriteBack::ByValue)
            byValue.push_back(f);
    }
    for (std::size_t r = 0; r < count(); ++r)
        for (const std::size_t f : byValue)
            if (!m_codec.writesBack(m_info.fields[f], field(r, f)))
                return false;
    return true;
}

std::vector<std::uint8_t> StoredRecords::takeFile()
{
    m_recordAt.clear();
    return std::move(m_file);
}

StoredRecords readStoredRecords(TableReader& reader)
{
    TableInfo info = reader.info();
    if (!StoredRecords::canHold(info))
        return StoredRecords(std::move(info), {}, {});  // refuses it, naming the blob field
    std::vector<std::size_t> recordAt;
    recordAt.reserve(info.recordCount);
    while (reader.advance())
        recordAt.push_back(std::size_t(reader.storedRecordOffset()));
    return StoredRecords(std::move(info), reader.takeWholeFile(), std::move(recordAt));
}

}  // namespace korvix::px
