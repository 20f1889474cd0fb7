#pragma once

#include <cstdint>
#include <vector>

namespace korvix::px {

// One entry of a primary index level: the first key of the child (a data
// block on the leaf level, an index block above), the child's block number
// and the number of records below it.
struct IndexEntry {
    std::vector<std::uint8_t> key;  // encoded key fields, as in the record
    int block = 0;
    std::int64_t count = 0;
};

struct BuiltIndex {
    std::vector<std::uint8_t> blocks;  // blockCount blocks, block 1 first
    int blockCount = 0;
    int rootBlock = 1;                 // stays 1 for an empty index
    int levels = 0;                    // 0 = empty
    std::uint32_t entryCount = 0;      // entries on all levels (header word 06)
};

// Builds a .PX tree over the data blocks: root in block 1, then each lower
// level in order, the leaves last, all chained 1..n. Every block holds at
// most capacity - 1 entries (the engine's own fill), and a block stops
// earlier when its records would no longer fit the parent's signed 16-bit
// count. Levels are added until one block holds the top.
class PrimaryIndexBuilder {
public:
    // Throws ParadoxError when not even two entries fit a block.
    PrimaryIndexBuilder(int keySize, int blockSize);

    int entrySize() const { return m_keySize + 6; }
    int capacity() const { return (m_blockSize - 6) / entrySize(); }

    // `leaves`: one entry per data block in chain order, keys ascending.
    BuiltIndex build(const std::vector<IndexEntry>& leaves) const;

    static constexpr std::int64_t kMaxEntryCount = 32767;

private:
    int m_keySize;
    int m_blockSize;
};

}  // namespace korvix::px
