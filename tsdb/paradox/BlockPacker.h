#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvix::px {

struct PackedBlocks {
    // `start` bytes of something else (a table's header, read with its
    // blocks), then blockCount() blocks, block 1 first.
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;
    std::vector<std::size_t> firstRecord;  // per block: index of its first record
    std::vector<int> recordCount;          // per block
    int blockCount() const { return static_cast<int>(recordCount.size()); }
    std::span<const std::uint8_t> blocks() const { return std::span(bytes).subspan(start); }
    std::size_t records() const;
};

// Packs encoded records, in the order given, into data blocks the way a
// restructure leaves them: every block full but the last, chained 1..n,
// zeros after the last record of each block. No records, no blocks.
class BlockPacker {
public:
    // `records` holds recordCount * recordSize bytes. Throws ParadoxError
    // when the records need more blocks than `maxBlocks`.
    static PackedBlocks pack(const std::vector<std::uint8_t>& records, int recordSize,
                             int blockSize, int maxBlocks);
    // The blocks pack() makes of `count` records, made of `bytes` from
    // `start` on (cut or grown to their size): the chain and count words
    // and the zeros after each block's records are written, the records'
    // own bytes left as they are. For a caller that puts the records into
    // their places itself (recordOffset()). Throws as pack() does.
    static PackedBlocks layout(std::vector<std::uint8_t> bytes, std::size_t start, std::size_t count,
                               int recordSize, int blockSize, int maxBlocks);
    // Where record `r` of packed blocks lies, from the start of block 1.
    static std::size_t recordOffset(std::size_t r, int recordSize, int blockSize);
};

}  // namespace korvix::px
