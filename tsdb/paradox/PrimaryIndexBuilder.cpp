/*
 * Builds all blocks of a primary index in memory from one entry per data block. Entries are
 * grouped into nodes level by level until one node, the root, can hold what is left; each node
 * passes up an entry with its first key and its record total. Block numbers can only be given once
 * the number of levels is known, so the links to child blocks are filled in afterwards and the
 * bytes are written last. The leaves must arrive in key order, because that order is kept as
 * given.
 */
#include "tsdb/paradox/PrimaryIndexBuilder.h"

#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace korvix::px {

namespace {

// A node of one level: entries [begin, end) of the level below it.
struct Node {
    std::size_t begin = 0;
    std::size_t end = 0;
};

}  // namespace

PrimaryIndexBuilder::PrimaryIndexBuilder(int keySize, int blockSize)
    : m_keySize(keySize), m_blockSize(blockSize)
{
    // Nodes are filled to capacity() - 1, so a capacity of 3 guarantees room for two entries per
    // node; with room for one, a level could never shrink.
    if (keySize <= 0 || blockSize <= 6 || capacity() < 3)
        throw ParadoxError("a primary index block of " + std::to_string(blockSize)
                           + " bytes cannot hold enough keys of " + std::to_string(keySize)
                           + " bytes");
}

BuiltIndex PrimaryIndexBuilder::build(const std::vector<IndexEntry>& leaves) const
{
    BuiltIndex out;
    if (leaves.empty())
        return out;

    for (const IndexEntry& e : leaves) {
        if (static_cast<int>(e.key.size()) != m_keySize)
            throw ParadoxError("primary index: a key has the wrong size");
        if (e.count < 1 || e.count > kMaxEntryCount)
            throw ParadoxError("primary index: a data block holds " + std::to_string(e.count)
                               + " records, outside 1.." + std::to_string(kMaxEntryCount));
        if (e.block < 1 || e.block > kMaxEntryCount)
            throw ParadoxError("primary index: data block number " + std::to_string(e.block)
                               + " cannot be indexed");
    }

    const std::size_t limit = static_cast<std::size_t>(capacity() - 1);
    // entries[0] = leaves; entries[l + 1] has one entry per node of level l.
    std::vector<std::vector<IndexEntry>> entries{leaves};
    std::vector<std::vector<Node>> nodes;
    for (;;) {
        // This reference is good for one pass only: the push_back on `entries` at the end of the
        // loop can reallocate and invalidate it.
        const std::vector<IndexEntry>& level = entries.back();
        std::vector<Node> grouped;
        if (level.size() <= limit) {
            // The root: its own total is stored nowhere, so no count limit.
            grouped.push_back({0, level.size()});
            nodes.push_back(std::move(grouped));
            break;
        }
        std::vector<IndexEntry> upper;
        std::size_t start = 0;
        std::int64_t sum = 0;
        // Runs one step past the end to close the last node. The test for the end comes first, so
        // level[i] is not read there.
        for (std::size_t i = 0; i <= level.size(); ++i) {
            const bool close = i == level.size() || i - start == limit
                               || sum + level[i].count > kMaxEntryCount;
            if (close && i > start) {
                grouped.push_back({start, i});
                upper.push_back({level[start].key, 0, sum});
                start = i;
                sum = 0;
            }
            if (i < level.size())
                sum += level[i].count;
        }
        // No two neighbours could share a node, so further passes would not shrink the level and
        // the loop would not end.
        if (grouped.size() == level.size())
            throw ParadoxError("primary index: the data blocks hold too many records to be "
                               "counted in an index entry");
        nodes.push_back(std::move(grouped));
        entries.push_back(std::move(upper));
    }

    // Number the blocks from the root down, each level left to right.
    const std::size_t levelCount = nodes.size();
    std::vector<std::vector<int>> blockOf(levelCount);
    int next = 1;
    // With 5 leaves and a limit of 2, the levels have 3, 2 and 1 nodes: the root becomes block 1,
    // the middle level 2 and 3, the lowest 4 to 6.
    for (std::size_t l = levelCount; l-- > 0;) {
        for (std::size_t n = 0; n < nodes[l].size(); ++n)
            blockOf[l].push_back(next++);
    }
    const int blockCount = next - 1;
    if (blockCount > 0xFFFF)
        throw ParadoxError("primary index: more than 65535 index blocks would be needed");
    for (std::size_t l = 1; l < levelCount; ++l) {
        for (std::size_t n = 0; n < entries[l].size(); ++n)
            entries[l][n].block = blockOf[l - 1][n];
    }

    out.blocks.assign(static_cast<std::size_t>(blockCount) * m_blockSize, 0);
    out.blockCount = blockCount;
    out.rootBlock = 1;
    out.levels = static_cast<int>(levelCount);
    for (std::size_t l = 0; l < levelCount; ++l) {
        out.entryCount += static_cast<std::uint32_t>(entries[l].size());
        for (std::size_t n = 0; n < nodes[l].size(); ++n) {
            const int block = blockOf[l][n];
            std::uint8_t* p = out.blocks.data() + static_cast<std::size_t>(block - 1) * m_blockSize;
            const Node& node = nodes[l][n];
            const int k = static_cast<int>(node.end - node.begin);
            // The next and previous links follow block numbers across all levels, with 0 marking
            // either end of the chain.
            putLe16(p, block == blockCount ? 0 : block + 1);
            putLe16(p + 2, block - 1);
            // Holds the offset of the last entry from the first, not the bytes in use, so a block
            // with a single entry stores 0.
            putLe16(p + 4, static_cast<std::uint16_t>((k - 1) * entrySize()));
            std::uint8_t* q = p + 6;
            for (std::size_t i = node.begin; i < node.end; ++i) {
                const IndexEntry& e = entries[l][i];
                std::memcpy(q, e.key.data(), e.key.size());
                q += e.key.size();
                FieldCodec::encodeShort(static_cast<std::int16_t>(e.block), q);
                FieldCodec::encodeShort(static_cast<std::int16_t>(e.count), q + 2);
                FieldCodec::encodeShort(0, q + 4);
                q += 6;
            }
        }
    }
    return out;
}

}  // namespace korvix::px
