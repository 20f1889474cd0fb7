/*
 * Parses a header's counts every time, but its layout only when no stored entry has the same
 * layout bytes. parse() makes a key from the new header, compares it with the entries, and on a
 * miss parses in full and puts a copy of key and layout at the front. It also records the sizes
 * that firstBlocksBytes() turns into a read size, so that answer follows the header parsed last.
 */
#include "tsdb/paradox/HeaderLayouts.h"

#include "tsdb/paradox/LittleEndian.h"

#include <algorithm>
#include <optional>

namespace korvix::px {

namespace {

// What the layout is parsed from: every fixed value it reads or is checked
// against, the field descriptors, and everything after the table's own name
// (field names, field numbers, sort order). The name-pointer placeholders
// between them are garbage and the name differs per table.
struct LayoutBytes {
    std::array<int, 8> sizes{};
    // Views into the header's raw bytes, valid only while that buffer stands; an Entry holds
    // copies instead.
    std::span<const std::uint8_t> descriptors, rest;
};

std::optional<LayoutBytes> layoutBytesOf(const TableHeader& h)
{
    const TableHeader::Regions r = h.regions();
    const std::span<const std::uint8_t> raw(h.raw);
    const std::size_t restAt = r.nameAt + r.nameLength;
    if (restAt > raw.size())
        return std::nullopt;  // parsed in full, which names the fault
    LayoutBytes b;
    const int word66 = raw.size() >= 0x68 ? int(getLe16(raw.data() + 0x66)) : -1;
    b.sizes = {h.recordSize, h.headerSize, h.fileType, h.fieldCount, h.fileVersion, h.sortOrder, h.storedCodePage,
               word66};
    b.descriptors = raw.subspan(r.descriptorsAt, 2 * r.fields);
    b.rest = raw.subspan(restAt);
    return b;
}

bool equal(const std::vector<std::uint8_t>& kept, std::span<const std::uint8_t> bytes)
{
    // The size test must come first, as std::equal reads kept.size() bytes from the other side.
    return kept.size() == bytes.size() && std::equal(kept.begin(), kept.end(), bytes.begin());
}

}  // namespace

std::size_t HeaderLayouts::firstBlocksBytes(std::uint64_t records) const
{
    if (records == 0 || m_lastRecordsPerBlock <= 0)
        return 0;
    // Rounds up: 10 records at 4 per block give 13 / 4 = 3 blocks.
    const std::uint64_t blocks = (records + std::uint64_t(m_lastRecordsPerBlock) - 1) / std::uint64_t(m_lastRecordsPerBlock);
    const std::uint64_t most = kMostBlocksBytes / std::uint64_t(m_lastBlockSize);
    return std::size_t(std::min(blocks, most) * std::uint64_t(m_lastBlockSize));
}

TableHeader HeaderLayouts::parse(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                                 const std::filesystem::path& file)
{
    TableHeader h = TableHeader::parseCounts(bytes, fileSize, file);
    m_lastHeaderSize = std::size_t(h.headerSize);
    m_lastBlockSize = h.blockSize;
    m_lastRecordsPerBlock = h.blockCapacity();
    const auto key = layoutBytesOf(h);
    if (key) {
        const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            return e.sizes == key->sizes && equal(e.descriptors, key->descriptors) && equal(e.rest, key->rest);
        });
        if (found != m_entries.end()) {
            // A hit moves to the front and the others keep their order (A B C becomes C A B), so
            // pop_back() below drops the entry unused longest.
            std::rotate(m_entries.begin(), found, found + 1);
            h.adoptLayout(m_entries.front().layout);
            return h;
        }
    }
    HeaderLayout layout = h.parseLayout(file);
    ++m_parsed;
    // Must come before the entry is filled, because the layout is moved into it.
    h.adoptLayout(layout);
    if (key) {
        if (m_entries.size() >= kCapacity)
            m_entries.pop_back();
        Entry e;
        e.sizes = key->sizes;
        e.descriptors.assign(key->descriptors.begin(), key->descriptors.end());
        e.rest.assign(key->rest.begin(), key->rest.end());
        e.layout = std::move(layout);
        m_entries.insert(m_entries.begin(), std::move(e));
    }
    return h;
}

}  // namespace korvix::px
