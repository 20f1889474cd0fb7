#include "tsdb/paradox/TableReader.h"

#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/HeaderLayouts.h"
#include "tsdb/paradox/ReadOnlyFile.h"
#include "tsdb/paradox/TableHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace korvix::px {

namespace {

constexpr std::uint64_t kMbUnit = 4096;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
           | std::uint32_t(p[3]) << 24;
}

// The .MB beside a table, matched case-insensitively as tables come from
// DOS/Windows where the case of extensions varies.
std::optional<std::filesystem::path> findBlobFile(const std::filesystem::path& db)
{
    for (const char* ext : {".MB", ".mb", ".Mb", ".mB"}) {
        auto candidate = db;
        candidate.replace_extension(ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    std::error_code ec;
    const auto dir = db.has_parent_path() ? db.parent_path() : std::filesystem::path(".");
    const auto lowerStem = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string want = lowerStem(db.stem().string() + ".mb");
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (lowerStem(it->path().filename().string()) == want && it->is_regular_file(ec))
            return it->path();
    }
    return std::nullopt;
}

// Blob values stored in the .MB file, checked before they are trusted.
class BlobFile {
public:
    explicit BlobFile(const std::filesystem::path& path) : m_file(path)
    {
        if (m_file.size() < kMbUnit || m_file.size() % kMbUnit != 0)
            throw fail("its size " + std::to_string(m_file.size()) + " is not a multiple of 4096");
        std::uint8_t type = 0xFF;
        m_file.readAt(0, &type, 1);
        if (type != 0)
            throw fail("it does not start with a blob file header");
    }

    // The value of `length` bytes at descriptor position `p`.
    std::string read(std::uint32_t p, std::uint32_t length) const
    {
        const std::uint64_t offset = p & 0xFFFFFF00u;
        const unsigned index = p & 0xFFu;
        if (offset == 0 || offset % kMbUnit != 0 || offset + kMbUnit > m_file.size())
            throw fail("a blob points at offset " + std::to_string(offset) + ", not a block of the file");
        std::uint8_t head[9];
        m_file.readAt(offset, head, sizeof head);
        const int type = head[0];
        const std::uint64_t units = le16(head + 1);
        if (index == 0xFF) {
            if (type != 2)
                throw fail("a large blob points at a block of type " + std::to_string(type));
            const std::uint32_t stored = le32(head + 3);
            if (stored != length)
                throw fail("a blob of " + std::to_string(length) + " bytes points at a block holding "
                           + std::to_string(stored));
            if (units == 0 || std::uint64_t(length) + 9 > units * kMbUnit
                || offset + std::uint64_t(length) + 9 > m_file.size())
                throw fail("a blob of " + std::to_string(length) + " bytes runs past its block");
            std::string out(length, '\0');
            m_file.readAt(offset + 9, reinterpret_cast<std::uint8_t*>(out.data()), length);
            return out;
        }
        if (index > 0x3F)
            throw fail("a blob has the invalid slot index " + std::to_string(index));
        if (type != 3)
            throw fail("a small blob points at a block of type " + std::to_string(type));
        std::uint8_t unit[kMbUnit];
        m_file.readAt(offset, unit, sizeof unit);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < kMbUnit; i += 8) {
            std::uint64_t w = 0;
            for (int k = 7; k >= 0; --k)
                w = w << 8 | ((i + k >= 3 && i + k <= 10) ? 0 : unit[i + k]);
            sum ^= w;
        }
        std::uint64_t stored = 0;
        for (int k = 7; k >= 0; --k)
            stored = stored << 8 | unit[3 + k];
        if (sum != stored)
            throw fail("the checksum of the block at offset " + std::to_string(offset) + " is wrong");
        const std::uint8_t* slot = unit + 12 + 5 * index;
        const std::uint32_t dataAt = std::uint32_t(slot[0]) * 16;
        const int chunks = slot[1];
        const int last = slot[4];
        if (dataAt == 0)
            throw fail("a blob points at an unused slot");
        if (chunks == 0 || last < 1 || last > 16)
            throw fail("a blob slot has an invalid size");
        const std::uint32_t size = std::uint32_t(chunks - 1) * 16 + std::uint32_t(last);
        if (size != length)
            throw fail("a blob of " + std::to_string(length) + " bytes points at a slot of "
                       + std::to_string(size));
        if (dataAt < 0x150 || dataAt + size > kMbUnit)
            throw fail("a blob slot points outside its block");
        return std::string(reinterpret_cast<const char*>(unit + dataAt), size);
    }

private:
    ParadoxError fail(const std::string& what) const
    {
        return ParadoxError(m_file.path().string() + ": " + what);
    }

    ReadOnlyFile m_file;
};

class ChainReader final : public TableReader {
public:
    ChainReader(ReadOnlyFile file, HeaderLayouts* layouts, std::uint64_t recordsWanted, bool wholeFile = false)
        : m_file(std::move(file)), m_wholeFile(wholeFile)
    {
        const std::filesystem::path& dbFile = m_file.path();
        std::vector<std::uint8_t> head = wholeFile ? readWholeFile()
                                                   : readHeaderBytes(layouts ? layouts->lastHeaderSize() : 0,
                                                                     layouts ? layouts->firstBlocksBytes(recordsWanted) : 0);
        m_header = dataTableHeader(head, m_file.size(), dbFile, layouts);
        keepBlocksRead(std::move(head));
        // The fields move into the facts the reader hands out: one copy of
        // them per table, not two.
        std::vector<Field> fields = std::move(m_header.fields);
        m_header.fields.clear();
        m_info = m_header.info(dbFile);
        m_info.fields = std::move(fields);
        m_codec.emplace(m_header.codePage);
        int offset = 0;
        for (std::size_t i = 0; i < m_info.fields.size(); ++i) {
            const Field& f = m_info.fields[i];
            m_offsets.push_back(offset);
            m_sizes.push_back(FieldCodec::storageSize(f));
            offset += m_sizes.back();
            if (mayFailToDecode(f.type))
                m_checked.push_back(i);
        }
        m_checkedValues.resize(m_info.fields.size());
        m_isChecked.assign(m_info.fields.size(), false);
        for (std::size_t i : m_checked)
            m_isChecked[i] = true;
        m_block.resize(std::size_t(m_header.blockSize));
        rewind();
    }

    const TableInfo& info() const override { return m_info; }

    void rewind() override
    {
        m_visited.assign(std::size_t(m_header.blocksInFile) + 1, false);
        m_current = 0;
        m_nextBlock = m_header.firstBlock;
        m_blocksWalked = 0;
        m_recordsSeen = 0;
        m_inBlock = 0;
        m_position = 0;
        m_done = false;
        m_failure.reset();
        m_record = nullptr;
        m_checkedValid = false;
    }

    bool next(Record& out) override
    {
        return guarded([&] {
            if (!moveToRecord())
                return false;
            out.resize(m_info.fields.size());
            for (std::size_t i = 0; i < m_info.fields.size(); ++i)
                out[i] = decodeField(i);
            return true;
        });
    }

    bool advance() override
    {
        return guarded([&] {
            if (!moveToRecord())
                return false;
            for (std::size_t i : m_checked)
                m_checkedValues[i] = decodeField(i);
            m_checkedValid = true;
            return true;
        });
    }

    Value field(std::size_t index) override
    {
        if (m_failure)
            throw ParadoxError(*m_failure);
        if (!m_record || index >= m_info.fields.size())
            throw fail("field " + std::to_string(index + 1) + " was asked for without a current record");
        if (m_isChecked[index] && m_checkedValid)
            return m_checkedValues[index];
        return guarded([&] { return decodeField(index); });
    }

    std::span<const std::uint8_t> storedRecord() const override
    {
        if (!m_record)
            throw fail("the stored record was asked for without a current record");
        return {m_record, std::size_t(m_header.recordSize)};
    }

    std::uint64_t storedRecordOffset() const override
    {
        if (!m_record)
            throw fail("the stored record was asked for without a current record");
        return m_header.blockOffset(m_current) + std::uint64_t(m_record - m_blockBytes);
    }

    std::vector<std::uint8_t> takeWholeFile() override
    {
        if (!m_wholeFile)
            return {};
        m_wholeFile = false;
        m_done = true;
        m_record = nullptr;
        m_blockBytes = nullptr;
        return std::move(m_blocksRead);
    }

private:
    // The header's bytes, as many as its size word asks for (or the file
    // holds): one read when `expected` is its size, as for the tables of
    // one layout, else its first 2 KB (every 3.5+ header's least) and then
    // the rest. `blocksAfter` more bytes come in the same read: the blocks
    // that follow the header, when records are to be read.
    std::vector<std::uint8_t> readHeaderBytes(std::size_t expected, std::size_t blocksAfter) const
    {
        constexpr std::size_t kLeast = 2048;
        std::vector<std::uint8_t> head(
            std::min<std::uint64_t>(m_file.size(), std::max(expected, kLeast) + (expected > 0 ? blocksAfter : 0)));
        m_file.readAt(0, head.data(), head.size());
        if (head.size() >= 4) {
            const std::size_t size = headerSizeOf(head);
            if (size > head.size() && size <= m_file.size()) {
                const std::size_t had = head.size();
                head.resize(size);
                m_file.readAt(had, head.data() + had, size - had);
            }
        }
        return head;
    }

    // The file in one read, for a caller that reads every record.
    std::vector<std::uint8_t> readWholeFile() const
    {
        std::vector<std::uint8_t> bytes(m_file.size());
        m_file.readAt(0, bytes.data(), bytes.size());
        return bytes;
    }

    // The bytes read with the header, kept for the reads of the blocks after it.
    void keepBlocksRead(std::vector<std::uint8_t> head)
    {
        if (head.size() > std::size_t(m_header.headerSize))
            m_blocksRead = std::move(head);
    }

    // Block bytes at `at` among those read with the header; null when they
    // are not all there.
    const std::uint8_t* blocksRead(std::uint64_t at, std::size_t n) const
    {
        if (at < std::uint64_t(m_header.headerSize) || at + n > m_blocksRead.size())
            return nullptr;
        return m_blocksRead.data() + at;
    }

    // Fields no bytes can make fail to decode are left to field().
    static bool mayFailToDecode(FieldType type)
    {
        switch (type) {
        case FieldType::Alpha:
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
        case FieldType::Number:
        case FieldType::Currency:
        case FieldType::Bytes:
            return false;
        default:
            return true;
        }
    }

    // After an error the table stays failed with the same message until rewound.
    template <typename F>
    auto guarded(F&& f) -> decltype(f())
    {
        if (m_failure)
            throw ParadoxError(*m_failure);
        try {
            return f();
        } catch (const ParadoxError& e) {
            m_failure = e.what();
            m_record = nullptr;
            throw;
        }
    }

    bool moveToRecord()
    {
        m_record = nullptr;
        m_checkedValid = false;
        if (m_done)
            return false;
        while (m_position >= m_inBlock) {
            if (!advanceBlock()) {
                m_done = true;
                return false;
            }
        }
        m_record = m_blockBytes + 6 + std::size_t(m_position) * std::size_t(m_header.recordSize);
        m_recordNumber = m_recordsSeen - std::uint64_t(m_inBlock) + std::uint64_t(m_position) + 1;
        ++m_position;
        return true;
    }

    Value decodeField(std::size_t i)
    {
        const Field& f = m_info.fields[i];
        const std::span<const std::uint8_t> bytes(m_record + m_offsets[i], std::size_t(m_sizes[i]));
        try {
            return FieldCodec::isBlob(f.type) ? readBlob(f, bytes) : m_codec->decode(f, bytes);
        } catch (const ParadoxError& e) {
            throw fail("record " + std::to_string(m_recordNumber) + " (block " + std::to_string(m_current) + "), "
                       + e.what());
        }
    }

    ParadoxError fail(const std::string& what) const
    {
        return ParadoxError(m_file.path().string() + ": " + what);
    }

    // Moves to the next block of the chain, checking it; false at the end.
    bool advanceBlock()
    {
        const int n = m_nextBlock;
        if (n == 0) {
            if (m_current != m_header.lastBlock && m_current != 0)
                throw fail("the block chain ends at block " + std::to_string(m_current)
                           + ", the header says " + std::to_string(m_header.lastBlock));
            if (m_recordsSeen != m_header.recordCount)
                throw fail("the blocks hold " + std::to_string(m_recordsSeen) + " records, the header says "
                           + std::to_string(m_header.recordCount));
            return false;
        }
        if (n < 1 || n > m_header.blocksInFile)
            throw fail("the block chain leads to block " + std::to_string(n) + ", the file has "
                       + std::to_string(m_header.blocksInFile));
        if (m_visited[std::size_t(n)])
            throw fail("the block chain returns to block " + std::to_string(n) + " (a cycle)");
        if (++m_blocksWalked > m_header.blocksInUse)
            throw fail("the block chain is longer than the " + std::to_string(m_header.blocksInUse)
                       + " blocks in use");
        m_visited[std::size_t(n)] = true;

        const std::uint64_t at = m_header.blockOffset(n);
        if (at + 6 > m_file.size())
            throw fail("block " + std::to_string(n) + " lies beyond the end of the file");
        // The block in one read, as much of it as the file holds.
        const std::size_t held = std::size_t(std::min<std::uint64_t>(m_block.size(), m_file.size() - at));
        m_blockBytes = blocksRead(at, held);
        if (!m_blockBytes) {
            m_file.readAt(at, m_block.data(), held);
            m_blockBytes = m_block.data();
        }
        const int nextBlock = le16(m_blockBytes);
        const int prev = le16(m_blockBytes + 2);
        const int used = static_cast<std::int16_t>(le16(m_blockBytes + 4));
        if (prev != m_current)
            throw fail("block " + std::to_string(n) + " names block " + std::to_string(prev)
                       + " as its predecessor, not " + std::to_string(m_current));
        const int rs = m_header.recordSize;
        int records = 0;
        if (used != -rs) {
            if (used < 0 || used % rs != 0 || used / rs + 1 > m_header.blockCapacity())
                throw fail("block " + std::to_string(n) + " has an invalid record count (word "
                           + std::to_string(used) + ")");
            records = used / rs + 1;
        }
        if (m_recordsSeen + std::uint64_t(records) > m_header.recordCount)
            throw fail("the blocks hold more records than the " + std::to_string(m_header.recordCount)
                       + " the header says");
        // Only the used part of a block must be in the file.
        const std::size_t bytes = std::size_t(records) * std::size_t(rs);
        if (6 + bytes > held)
            throw fail("block " + std::to_string(n) + " is cut off by the end of the file");

        m_current = n;
        m_nextBlock = nextBlock;
        m_recordsSeen += std::uint64_t(records);
        m_inBlock = records;
        m_position = 0;
        return true;
    }

    Value readBlob(const Field& f, std::span<const std::uint8_t> bytes)
    {
        const std::size_t leader = bytes.size() - 10;
        const std::uint8_t* d = bytes.data() + leader;
        const std::uint32_t p = le32(d);
        const std::uint32_t length = le32(d + 4);
        if (length == 0)
            return Value::null();
        std::string data;
        if (p == 0) {
            if (length > leader)
                throw ParadoxError("field \"" + f.name + "\": a blob of " + std::to_string(length)
                                   + " bytes is neither in the record nor in the blob file");
            data.assign(reinterpret_cast<const char*>(bytes.data()), length);
        } else {
            if (!m_blobFile) {
                const auto path = findBlobFile(m_file.path());
                if (!path)
                    throw ParadoxError("the blob file (.MB) of the table is missing");
                m_blobFile.emplace(*path);
            }
            data = m_blobFile->read(p, length);
            // Graphic and OLE data carry a type and length prefix in the blob file.
            if ((f.type == FieldType::Graphic || f.type == FieldType::Ole) && data.size() >= 8
                && le32(reinterpret_cast<const std::uint8_t*>(data.data()) + 4) == data.size() - 8)
                data.erase(0, 8);
        }
        if (f.type == FieldType::Memo)
            return Value::ofText(m_codec->toUtf8({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}));
        Value v;
        v.kind = Value::Kind::Bytes;
        v.text = std::move(data);
        return v;
    }

    ReadOnlyFile m_file;
    TableHeader m_header;
    TableInfo m_info;
    std::optional<FieldCodec> m_codec;
    std::vector<int> m_offsets;
    std::vector<int> m_sizes;
    std::vector<std::size_t> m_checked;  // fields advance() decodes at once
    std::vector<bool> m_isChecked;
    std::vector<Value> m_checkedValues;
    bool m_checkedValid = false;
    std::optional<BlobFile> m_blobFile;

    std::vector<std::uint8_t> m_block;
    std::vector<std::uint8_t> m_blocksRead;  // the file's first bytes, header and blocks, read at once
    const std::uint8_t* m_blockBytes = nullptr;  // the current block, in m_block or m_blocksRead
    bool m_wholeFile = false;  // m_blocksRead holds the whole file
    std::vector<bool> m_visited;
    int m_current = 0;
    int m_nextBlock = 0;
    int m_blocksWalked = 0;
    std::uint64_t m_recordsSeen = 0;
    int m_inBlock = 0;
    int m_position = 0;
    bool m_done = false;
    std::optional<std::string> m_failure;
    const std::uint8_t* m_record = nullptr;  // the current record's bytes in the current block
    std::uint64_t m_recordNumber = 0;
};

}  // namespace

std::size_t headerSizeOf(std::span<const std::uint8_t> head)
{
    return head.size() >= 4 ? le16(head.data() + 2) : 0;
}

TableHeader dataTableHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            const std::filesystem::path& file, HeaderLayouts* layouts)
{
    TableHeader header = layouts ? layouts->parse(head, fileSize, file) : TableHeader::parse(head, fileSize, file);
    if (!header.isDataFile())
        throw ParadoxError(file.string() + ": is not a Paradox data table (file type "
                           + std::to_string(header.fileType) + ", an index file)");
    if (header.encrypted())
        throw ParadoxError(file.string() + ": the table is password-protected (encrypted); it cannot be read");
    return header;
}

std::unique_ptr<TableReader> TableReader::open(const std::filesystem::path& dbFile, HeaderLayouts* layouts,
                                               std::uint64_t recordsWanted)
{
    return open(ReadOnlyFile(dbFile), layouts, recordsWanted);
}

std::unique_ptr<TableReader> TableReader::open(ReadOnlyFile file, HeaderLayouts* layouts, std::uint64_t recordsWanted)
{
    return std::make_unique<ChainReader>(std::move(file), layouts, recordsWanted);
}

std::unique_ptr<TableReader> TableReader::openWhole(const std::filesystem::path& dbFile)
{
    return std::make_unique<ChainReader>(ReadOnlyFile(dbFile), nullptr, 0, true);
}

std::vector<Record> readAllRecords(const std::filesystem::path& dbFile)
{
    auto reader = TableReader::open(dbFile);
    std::vector<Record> rows;
    // The header's count is checked against the file, but trust it for memory only so far.
    rows.reserve(std::min<std::size_t>(reader->info().recordCount, 1u << 16));
    Record r;
    while (reader->next(r))
        rows.push_back(r);
    return rows;
}

bool readsBackAs(const std::filesystem::path& dbFile, const std::vector<Record>& rows)
{
    auto reader = TableReader::open(dbFile);
    Record r;
    std::size_t count = 0;
    while (reader->next(r)) {
        if (count >= rows.size() || r != rows[count])
            return false;
        ++count;
    }
    return count == rows.size();
}

}  // namespace korvix::px
