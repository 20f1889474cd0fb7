#pragma once

#include <cstdint>
#include <vector>

namespace korvix::px {

struct PackedBlocks {
    std::vector<std::uint8_t> bytes;       // blockCount() blocks, block 1 first
    std::vector<std::size_t> firstRecord;  // per block: index of its first record
    std::vector<int> recordCount;          // per block
    int blockCount() const { return static_cast<int>(recordCount.size()); }
};

// Packs encoded records, in the order given, into data blocks the way a
// restructure leaves them: every block full but the last, chained 1..n,
// zeros after the last record. No records, no blocks.
class BlockPacker {
public:
    // `records` holds recordCount * recordSize bytes. Throws ParadoxError
    // when the records need more blocks than `maxBlocks`.
    static PackedBlocks pack(const std::vector<std::uint8_t>& records, int recordSize,
                             int blockSize, int maxBlocks);
};

}  // namespace korvix::px
