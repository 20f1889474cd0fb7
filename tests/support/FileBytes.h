#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace korvix::test {

// A file's bytes, read or written whole; std::runtime_error naming the file
// when it cannot be.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace korvix::test
