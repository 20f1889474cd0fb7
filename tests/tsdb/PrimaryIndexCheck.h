#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvix::test::paradox {

// One data block as found by walking a .DB chain from its header.
struct ChainBlock {
    int number = 0;
    int records = 0;
    std::vector<std::uint8_t> firstRecord;
};
std::vector<ChainBlock> walkChain(const std::filesystem::path& dbFile);

// Walks a .PX tree from its root, independently of the writer, and checks it
// against the data blocks: leaves = the chain (number, count, first key),
// upper entries = their child's first key and count sum, header word 06 =
// all entries, every block met once, at most capacity - 1 entries a block.
// Returns "" or what is wrong; `levels` receives the header's depth.
std::string checkPrimaryIndex(const std::filesystem::path& dbFile, const std::filesystem::path& pxFile,
                              int* levels = nullptr);

}  // namespace korvix::test::paradox
