#include "PrimaryIndexCheck.h"

#include "ReaderTestTables.h"
#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/TableHeader.h"

#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>

namespace korvix::test::paradox {

namespace {

int le16(const std::vector<std::uint8_t>& b, std::size_t off) { return b.at(off) | b.at(off + 1) << 8; }

int signedLe16(const std::vector<std::uint8_t>& b, std::size_t off)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(le16(b, off)));
}

}  // namespace

std::vector<ChainBlock> walkChain(const std::filesystem::path& dbFile)
{
    const std::vector<std::uint8_t> b = readBytes(dbFile);
    const int recordSize = le16(b, 0), headerSize = le16(b, 2), blockSize = b.at(5) * 1024;
    std::vector<ChainBlock> out;
    std::set<int> seen;
    for (int n = le16(b, 0x0E); n != 0; n = le16(b, headerSize + std::size_t(n - 1) * blockSize)) {
        if (!seen.insert(n).second)
            throw std::runtime_error("chain cycle in " + dbFile.string());
        const std::size_t at = headerSize + std::size_t(n - 1) * blockSize;
        const int records = signedLe16(b, at + 4) / recordSize + 1;
        out.push_back({n, records, std::vector<std::uint8_t>(b.begin() + std::ptrdiff_t(at + 6),
                                                            b.begin() + std::ptrdiff_t(at + 6 + recordSize))});
    }
    return out;
}

std::string checkPrimaryIndex(const std::filesystem::path& dbFile, const std::filesystem::path& pxFile,
                              int* levelsOut)
{
    const px::TableHeader h = px::TableHeader::read(pxFile);
    const std::vector<std::uint8_t> b = readBytes(pxFile);
    const std::vector<ChainBlock> chain = walkChain(dbFile);
    const int entrySize = h.recordSize, keySize = entrySize - 6;
    const int levels = h.indexLevels;
    if (levelsOut)
        *levelsOut = levels;
    if (chain.empty())
        return levels == 0 && h.recordCount == 0 ? "" : "an empty table needs an empty index";
    struct Entry {
        std::vector<std::uint8_t> key;
        int block;
        int count;
    };
    std::set<int> seen;
    std::uint32_t total = 0;
    std::vector<Entry> leaves;
    std::string problem;
    auto readBlock = [&](int n) {
        std::vector<Entry> es;
        if (n < 1 || n > h.blocksInFile || !seen.insert(n).second) {
            problem = "index block " + std::to_string(n) + " out of range or met twice";
            return es;
        }
        const std::size_t at = h.blockOffset(n);
        const int k = signedLe16(b, at + 4) / entrySize + 1;
        if (k > h.blockCapacity() - 1)
            problem = "index block " + std::to_string(n) + " holds more than capacity - 1 entries";
        for (int i = 0; i < k; ++i) {
            const std::uint8_t* e = b.data() + at + 6 + std::size_t(i) * entrySize;
            es.push_back({std::vector<std::uint8_t>(e, e + keySize), int(px::FieldCodec::decodeShort(e + keySize)),
                          int(px::FieldCodec::decodeShort(e + keySize + 2))});
        }
        total += std::uint32_t(k);
        return es;
    };
    // Returns the records below index block `block` as its entries count them.
    std::function<int(int, int, const std::vector<std::uint8_t>*)> visit =
        [&](int block, int level, const std::vector<std::uint8_t>* firstKey) {
            const std::vector<Entry> es = readBlock(block);
            if (es.empty())
                return -1;
            if (firstKey && es.front().key != *firstKey)
                problem = "an upper entry's key differs from its child's first key";
            int sum = 0;
            for (const Entry& e : es) {
                if (level == 1)
                    leaves.push_back(e);
                else if (visit(e.block, level - 1, &e.key) != e.count)
                    problem = "an upper entry's count is not its child's sum";
                sum += e.count;
            }
            return sum;
        };
    visit(h.indexRoot, levels, nullptr);
    if (!problem.empty())
        return problem;
    if (total != h.recordCount)
        return "header word 06 is not the number of entries";
    if (leaves.size() != chain.size())
        return "leaf entries " + std::to_string(leaves.size()) + " for " + std::to_string(chain.size())
               + " data blocks";
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (leaves[i].block != chain[i].number || leaves[i].count != chain[i].records
            || std::memcmp(leaves[i].key.data(), chain[i].firstRecord.data(), std::size_t(keySize)) != 0)
            return "leaf entry " + std::to_string(i + 1) + " does not match data block "
                   + std::to_string(chain[i].number);
    }
    if (int(seen.size()) != h.blocksInFile)
        return "index blocks outside the tree";
    return "";
}

}  // namespace korvix::test::paradox
