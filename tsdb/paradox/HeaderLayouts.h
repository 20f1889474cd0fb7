#pragma once

#include "tsdb/paradox/TableHeader.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace korvix::px {

// The layouts of the headers read so far, by their bytes: a header whose
// layout bytes (field descriptors, names, code page and sort order, and the
// sizes they are checked against) equal an earlier one's takes that parsed
// layout instead of parsing it again. Its fixed part (counts, blocks) is
// parsed and checked every time. Thousands of daily tables share a few
// layouts. Not thread-safe: one per connection.
class HeaderLayouts {
public:
    // As TableHeader::parse, and the same faults.
    TableHeader parse(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                      const std::filesystem::path& file);
    // The header size last parsed (0 before the first): a reader reads that
    // much at once.
    std::size_t lastHeaderSize() const { return m_lastHeaderSize; }
    // The bytes of the blocks that hold the first `records` records of a
    // table of the last header parsed, when its blocks are full (0 before
    // the first header): what a reader reads with the header when it will
    // read those records. At most kMostBlocksBytes.
    std::size_t firstBlocksBytes(std::uint64_t records) const;
    static constexpr std::size_t kMostBlocksBytes = 1 << 20;
    // Layouts parsed in full so far (a diagnostic the tests read).
    std::uint64_t layoutsParsed() const { return m_parsed; }

private:
    static constexpr std::size_t kCapacity = 16;
    struct Entry {
        std::array<int, 8> sizes{};
        std::vector<std::uint8_t> descriptors, rest;
        HeaderLayout layout;
    };

    std::vector<Entry> m_entries;  // the one used last first
    std::size_t m_lastHeaderSize = 0;
    int m_lastBlockSize = 0, m_lastRecordsPerBlock = 0;
    std::uint64_t m_parsed = 0;
};

}  // namespace korvix::px
