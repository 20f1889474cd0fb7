/*
 * Lays fixed-size records out in Paradox data blocks, each a 6-byte header followed by as many
 * whole records as fit. layout() sizes the buffer and writes headers and zero padding; pack()
 * calls it and then copies the records into the gaps. Both rely on the same capacity as
 * recordOffset(), so a caller placing records itself agrees with them.
 */
#include "tsdb/paradox/BlockPacker.h"

#include "tsdb/paradox/LittleEndian.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

namespace korvix::px {

namespace {

// Guarantees a capacity of at least 1. It must run before capacityOf(), which divides by the
// record size and whose result is divided by in turn.
void checkFits(int recordSize, int blockSize)
{
    if (recordSize <= 0 || recordSize > blockSize - 6)
        throw ParadoxError("a record of " + std::to_string(recordSize)
                           + " bytes does not fit a block of " + std::to_string(blockSize));
}

// A block of 2048 bytes takes 2042 / 100 = 20 records of 100 bytes and leaves 42 bytes unused.
std::size_t capacityOf(int recordSize, int blockSize)
{
    return static_cast<std::size_t>((blockSize - 6) / recordSize);
}

}  // namespace

std::size_t PackedBlocks::records() const
{
    return std::accumulate(recordCount.begin(), recordCount.end(), std::size_t(0));
}

// With 20 records of 100 bytes to a block of 2048, record 45 is the sixth of the third block: 2 *
// 2048 + 6 + 5 * 100 = 4602. The sizes are not checked here.
std::size_t BlockPacker::recordOffset(std::size_t r, int recordSize, int blockSize)
{
    const std::size_t capacity = capacityOf(recordSize, blockSize);
    return r / capacity * std::size_t(blockSize) + 6 + r % capacity * std::size_t(recordSize);
}

PackedBlocks BlockPacker::layout(std::vector<std::uint8_t> bytes, std::size_t start, std::size_t count,
                                 int recordSize, int blockSize, int maxBlocks)
{
    checkFits(recordSize, blockSize);
    const std::size_t capacity = capacityOf(recordSize, blockSize);
    // Rounds up: 45 records at 20 to a block need 3 blocks, and no records need none.
    const std::size_t blocks = (count + capacity - 1) / capacity;
    if (blocks > static_cast<std::size_t>(maxBlocks))
        throw ParadoxError(std::to_string(count) + " records need " + std::to_string(blocks)
                           + " blocks, more than the " + std::to_string(maxBlocks)
                           + " the table can address");

    PackedBlocks out;
    bytes.resize(start + blocks * std::size_t(blockSize), 0);
    out.bytes = std::move(bytes);
    out.start = start;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * capacity;
        // The last block takes the remainder, 5 of 45. It is at least 1 because the block count
        // was rounded up, so n - 1 below cannot wrap.
        const std::size_t n = std::min(capacity, count - first);
        std::uint8_t* p = out.bytes.data() + start + b * std::size_t(blockSize);
        const unsigned number = static_cast<unsigned>(b + 1);
        putLe16(p, b + 1 == blocks ? 0 : number + 1);
        putLe16(p + 2, number - 1);
        // The third word is the offset of the last record from the first, not a count: 5 records
        // of 100 bytes give 400, a single one gives 0.
        putLe16(p + 4, static_cast<unsigned>((n - 1) * std::size_t(recordSize)));
        std::fill(p + 6 + n * std::size_t(recordSize), p + blockSize, std::uint8_t(0));
        out.firstRecord.push_back(first);
        out.recordCount.push_back(static_cast<int>(n));
    }
    return out;
}

PackedBlocks BlockPacker::pack(const std::vector<std::uint8_t>& records, int recordSize,
                               int blockSize, int maxBlocks)
{
    checkFits(recordSize, blockSize);
    if (records.size() % static_cast<std::size_t>(recordSize) != 0)
        throw ParadoxError("record bytes are not a whole number of records");
    const std::size_t total = records.size() / static_cast<std::size_t>(recordSize);
    PackedBlocks out = layout({}, 0, total, recordSize, blockSize, maxBlocks);
    // Records lie side by side within a block but a header parts the blocks, so one copy per block
    // is enough.
    for (int b = 0; b < out.blockCount(); ++b) {
        const std::size_t first = out.firstRecord[std::size_t(b)];
        std::memcpy(out.bytes.data() + recordOffset(first, recordSize, blockSize),
                    records.data() + first * std::size_t(recordSize),
                    std::size_t(out.recordCount[std::size_t(b)]) * std::size_t(recordSize));
    }
    return out;
}

}  // namespace korvix::px
