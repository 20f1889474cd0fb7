#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/PrimaryIndexBuilder.h"

#include <gtest/gtest.h>

#include <map>

using namespace korvix::px;

namespace {

struct Block {
    int next = 0, prev = 0;
    std::vector<IndexEntry> entries;
};

// Decodes the built blocks (key size 4).
std::map<int, Block> decode(const BuiltIndex& index, int blockSize)
{
    std::map<int, Block> out;
    for (int n = 1; n <= index.blockCount; ++n) {
        const std::uint8_t* p = index.blocks.data() + std::size_t(n - 1) * blockSize;
        Block b;
        b.next = p[0] | p[1] << 8;
        b.prev = p[2] | p[3] << 8;
        const int k = static_cast<std::int16_t>(p[4] | p[5] << 8) / 10 + 1;
        for (int i = 0; i < k; ++i) {
            const std::uint8_t* e = p + 6 + i * 10;
            b.entries.push_back({std::vector<std::uint8_t>(e, e + 4), int(FieldCodec::decodeShort(e + 4)),
                                 FieldCodec::decodeShort(e + 6)});
            EXPECT_EQ(FieldCodec::decodeShort(e + 8), 0);
        }
        out[n] = b;
    }
    return out;
}

std::vector<IndexEntry> leaves(int n, int recordsEach)
{
    std::vector<IndexEntry> out;
    for (int i = 0; i < n; ++i) {
        std::vector<std::uint8_t> key(4);
        FieldCodec::encodeLong(i * 10, key.data());
        out.push_back({key, i + 1, recordsEach});
    }
    return out;
}

TEST(PrimaryIndexBuilder, EmptyIndexHasRootOneAndNoLevels)
{
    const BuiltIndex index = PrimaryIndexBuilder(4, 1024).build({});
    EXPECT_EQ(index.blockCount, 0);
    EXPECT_EQ(index.rootBlock, 1);
    EXPECT_EQ(index.levels, 0);
    EXPECT_EQ(index.entryCount, 0u);
}

TEST(PrimaryIndexBuilder, OneBlockHoldsUpToCapacityMinusOne)
{
    const PrimaryIndexBuilder builder(4, 1024);  // capacity 101
    EXPECT_EQ(builder.capacity(), 101);
    EXPECT_EQ(builder.build(leaves(100, 5)).levels, 1);
    const BuiltIndex two = builder.build(leaves(101, 5));
    EXPECT_EQ(two.levels, 2);
    EXPECT_EQ(two.blockCount, 3);  // root + 100 + 1
}

struct Shape {
    const char* name;
    int leaves;
    int recordsEach;
    int expectedLevels;
};

class IndexShape : public ::testing::TestWithParam<Shape> {};

// Root in block 1, lower levels after it, leaves last; the chain 1..n;
// non-last blocks of a level full to capacity - 1 unless the counts stop
// them; counts within a signed 16-bit word and summing up the tree.
TEST_P(IndexShape, FollowsTheFillRules)
{
    const Shape& s = GetParam();
    const int blockSize = 1024;
    const PrimaryIndexBuilder builder(4, blockSize);
    const std::vector<IndexEntry> in = leaves(s.leaves, s.recordsEach);
    const BuiltIndex index = builder.build(in);
    EXPECT_EQ(index.levels, s.expectedLevels);
    const auto blocks = decode(index, blockSize);

    std::uint32_t entries = 0;
    for (const auto& [n, b] : blocks) {
        EXPECT_EQ(b.next, n == index.blockCount ? 0 : n + 1);
        EXPECT_EQ(b.prev, n - 1);
        EXPECT_LE(int(b.entries.size()), builder.capacity() - 1);
        entries += std::uint32_t(b.entries.size());
    }
    EXPECT_EQ(entries, index.entryCount);

    // Walk from the root: per level, blocks in order, and collect the leaves.
    std::vector<int> level{index.rootBlock};
    for (int depth = index.levels; depth > 1; --depth) {
        std::vector<int> below;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const Block& b = blocks.at(level[i]);
            for (const IndexEntry& e : b.entries) {
                const Block& child = blocks.at(e.block);
                std::int64_t sum = 0;
                for (const IndexEntry& c : child.entries)
                    sum += c.count;
                EXPECT_EQ(e.count, sum);
                EXPECT_LE(e.count, PrimaryIndexBuilder::kMaxEntryCount);
                EXPECT_EQ(e.key, child.entries.front().key);
                below.push_back(e.block);
            }
        }
        for (std::size_t i = 0; i + 1 < below.size(); ++i) {
            EXPECT_EQ(below[i + 1], below[i] + 1);
            const Block& child = blocks.at(below[i]);
            std::int64_t sum = 0;
            for (const IndexEntry& c : child.entries)
                sum += c.count;
            // Full, or stopped because one more entry would overflow the count.
            const bool full = int(child.entries.size()) == builder.capacity() - 1;
            const bool countStop = sum + blocks.at(below[i + 1]).entries.front().count
                                   > PrimaryIndexBuilder::kMaxEntryCount;
            EXPECT_TRUE(full || countStop) << "block " << below[i] << " underfilled";
        }
        level = below;
    }
    std::vector<IndexEntry> found;
    for (int n : level)
        for (const IndexEntry& e : blocks.at(n).entries)
            found.push_back(e);
    ASSERT_EQ(found.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(found[i].block, in[i].block);
        EXPECT_EQ(found[i].count, in[i].count);
        EXPECT_EQ(found[i].key, in[i].key);
    }
    EXPECT_EQ(level.back(), index.blockCount) << "leaves come last";
}

INSTANTIATE_TEST_SUITE_P(Shapes, IndexShape,
                         ::testing::Values(Shape{"single_block", 1, 10, 1},
                                           Shape{"two_levels", 500, 10, 2},
                                           Shape{"three_levels", 10100, 3, 3},
                                           Shape{"counts_split_early", 300, 1000, 2},
                                           Shape{"counts_stop_upper_level", 10100, 100, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrimaryIndexBuilder, RejectsWhatCannotBeIndexed)
{
    EXPECT_THROW(PrimaryIndexBuilder(500, 1024), ParadoxError);  // fewer than 3 entries per block
    const PrimaryIndexBuilder builder(4, 1024);
    EXPECT_THROW(builder.build(leaves(2, 40000)), ParadoxError);
    // Above the root every entry counts at most 32767 records: 3300 blocks
    // of 1000 records cannot be summed up into one root block.
    EXPECT_THROW(builder.build(leaves(3300, 1000)), ParadoxError);
    auto bad = leaves(2, 5);
    bad[1].key.pop_back();
    EXPECT_THROW(builder.build(bad), ParadoxError);
}

}  // namespace
