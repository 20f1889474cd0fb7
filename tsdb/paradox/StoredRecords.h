#pragma once

#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvix::px {

// A table's records as they are stored: the file's bytes as read, and where
// in them each record lies, in block-chain order; each field of a record
// FieldCodec::storageSize() long. A job that reads a few fields of every
// record decodes only those, and a rewrite that moves records copies their
// bytes. Tables with blob fields are not held so: their values lie in the
// .MB too.
class StoredRecords {
public:
    StoredRecords(TableInfo info, std::vector<std::uint8_t> file, std::vector<std::size_t> recordAt);
    // Whether the records of a table so described can be held so: it has no blob fields.
    static bool canHold(const TableInfo& info);

    const TableInfo& info() const { return m_info; }
    std::size_t count() const { return m_recordAt.size(); }
    int recordSize() const { return m_info.recordSize; }
    const FieldCodec& codec() const { return m_codec; }

    const std::uint8_t* record(std::size_t r) const { return m_file.data() + m_recordAt[r]; }
    // Where record `r` lies in the file.
    std::size_t recordAt(std::size_t r) const { return m_recordAt[r]; }
    std::span<const std::uint8_t> field(std::size_t r, std::size_t f) const
    {
        return {record(r) + m_offsets[f], m_sizes[f]};
    }
    // The field's value as the codec reads it (TableReader::next()).
    Value value(std::size_t r, std::size_t f) const { return m_codec.decode(m_info.fields[f], field(r, f)); }
    bool isNull(std::size_t r, std::size_t f) const { return FieldCodec::storesNull(m_info.fields[f], field(r, f)); }
    // Where the field's bytes lie within a record's.
    std::size_t fieldOffset(std::size_t f) const { return m_offsets[f]; }

    // Whether encoding the decoded records gives these bytes again, field
    // for field (FieldCodec::writesBack), so that copying them writes what
    // a rewrite of the records would.
    bool writeBackAsStored() const;

    // The file's bytes, for a caller that makes the new table of them in
    // place; no records are held afterwards.
    std::vector<std::uint8_t> takeFile();

private:
    TableInfo m_info;
    std::vector<std::uint8_t> m_file;
    std::vector<std::size_t> m_recordAt;
    std::vector<std::size_t> m_offsets, m_sizes;
    FieldCodec m_codec;
};

class TableReader;

// The records of a reader just opened with TableReader::openWhole; the fields the codec may refuse
// to decode (dates, times, logicals, BCD) are checked on the way, so damage
// is reported at the same record with the same message as
// TableReader::next() reports it. Throws ParadoxError, also for a table
// with blob fields (StoredRecords::canHold).
StoredRecords readStoredRecords(TableReader& reader);

}  // namespace korvix::px
