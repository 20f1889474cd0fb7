#include "tsdb/paradox/BlockPacker.h"

#include "tsdb/paradox/LittleEndian.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace korvix::px {

PackedBlocks BlockPacker::pack(const std::vector<std::uint8_t>& records, int recordSize,
                               int blockSize, int maxBlocks)
{
    if (recordSize <= 0 || recordSize > blockSize - 6)
        throw ParadoxError("a record of " + std::to_string(recordSize)
                           + " bytes does not fit a block of " + std::to_string(blockSize));
    if (records.size() % static_cast<std::size_t>(recordSize) != 0)
        throw ParadoxError("record bytes are not a whole number of records");
    const std::size_t total = records.size() / recordSize;
    const std::size_t capacity = static_cast<std::size_t>((blockSize - 6) / recordSize);
    const std::size_t blocks = (total + capacity - 1) / capacity;
    if (blocks > static_cast<std::size_t>(maxBlocks))
        throw ParadoxError(std::to_string(total) + " records need " + std::to_string(blocks)
                           + " blocks, more than the " + std::to_string(maxBlocks)
                           + " the table can address");

    PackedBlocks out;
    out.bytes.assign(blocks * blockSize, 0);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * capacity;
        const std::size_t count = std::min(capacity, total - first);
        std::uint8_t* p = out.bytes.data() + b * blockSize;
        const unsigned number = static_cast<unsigned>(b + 1);
        putLe16(p, b + 1 == blocks ? 0 : number + 1);
        putLe16(p + 2, number - 1);
        putLe16(p + 4, static_cast<unsigned>((count - 1) * recordSize));
        std::memcpy(p + 6, records.data() + first * recordSize, count * recordSize);
        out.firstRecord.push_back(first);
        out.recordCount.push_back(static_cast<int>(count));
    }
    return out;
}

}  // namespace korvix::px
