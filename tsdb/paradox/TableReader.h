#pragma once

#include "tsdb/paradox/ParadoxTypes.h"

#include <cstdint>
#include <memory>
#include <span>

namespace korvix::px {

// Reads one .DB table (and its .MB blob file) read-only, streaming records
// in stored (block chain) order. Everything is validated before it is
// trusted: any inconsistency is a ParadoxError naming the file, never a
// crash, a hang or unbounded memory.
class HeaderLayouts;
class ReadOnlyFile;

class TableReader {
public:
    // `layouts`, when given, parses the header (and outlives the reader's
    // opening only; nothing of it is kept). With `recordsWanted` records to
    // be read, the blocks that hold them in a table of the last layout
    // parsed are read in the header's read (HeaderLayouts::firstBlocksBytes).
    static std::unique_ptr<TableReader> open(const std::filesystem::path& dbFile, HeaderLayouts* layouts = nullptr,
                                             std::uint64_t recordsWanted = 0);
    // The same for a file opened already (opened to look it up).
    static std::unique_ptr<TableReader> open(ReadOnlyFile file, HeaderLayouts* layouts = nullptr,
                                             std::uint64_t recordsWanted = 0);
    // The same, the whole file read at once: for a caller that reads every
    // record, one request of the file system instead of one per block.
    static std::unique_ptr<TableReader> openWhole(const std::filesystem::path& dbFile);
    virtual ~TableReader() = default;

    virtual const TableInfo& info() const = 0;
    // Reads the next record into `out`; false after the last one.
    virtual bool next(Record& out) = 0;
    // Moves to the next record like next(), but leaves the fields whose
    // decoding cannot fail (numbers, text, bytes) to field(); the others are
    // decoded here, so damage is reported at the same record with the same
    // message as next() reports it. False after the last one.
    virtual bool advance() = 0;
    // Field `index` of the record the last advance() or next() moved to.
    virtual Value field(std::size_t index) = 0;
    // The stored bytes of that record: the fields in order, each
    // FieldCodec::storageSize() long; valid until the reader moves. For
    // callers that decode plain numbers with FieldCodec's primitives.
    virtual std::span<const std::uint8_t> storedRecord() const = 0;
    // Where that record's bytes lie in the file.
    virtual std::uint64_t storedRecordOffset() const = 0;
    // The file's bytes, of a reader that read them at once (openWhole),
    // handed over so that a caller keeps them without a copy: the offsets
    // above point into them. The reader has no record after it. Empty from
    // any other reader.
    virtual std::vector<std::uint8_t> takeWholeFile() = 0;
    virtual void rewind() = 0;
};

struct TableHeader;

// The header's size, from its bytes 2 and 3 (0 when fewer are given): how
// much of a file to read before parsing its header.
std::size_t headerSizeOf(std::span<const std::uint8_t> head);

// The header of a data table from its first bytes (the header; more is
// fine) and its file's size, checked as open() checks it before reading
// records: throws ParadoxError for an index file, an encrypted table or a
// damaged header. For a caller that fetched the bytes itself.
TableHeader dataTableHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            const std::filesystem::path& file, HeaderLayouts* layouts = nullptr);

// Reads every record (convenience for small tables and tests).
std::vector<Record> readAllRecords(const std::filesystem::path& dbFile);

// Whether the table reads back as exactly `rows`, in order: a rewrite's
// check of what it wrote, record by record as they are read, without a
// second copy of the table in memory.
bool readsBackAs(const std::filesystem::path& dbFile, const std::vector<Record>& rows);

}  // namespace korvix::px
