#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace korvix::px {

// A table file opened read-only; never opened for writing, so reading cannot
// change a table the test system may have open. Its size is taken once, on
// opening: a log the test system is still writing is checked against the
// size it had then (its header's counts against the blocks there were).
class ReadOnlyFile {
public:
    // Throws ParadoxError when `path` cannot be opened or is no regular file.
    explicit ReadOnlyFile(const std::filesystem::path& path);
    // The file at `path` opened, or nullopt: the open is the look-up, so
    // finding a table and opening it cost one request of the file system.
    // `failure` is then 0 when there is no file there (or it is no regular
    // file), else the error that kept it from opening.
    static std::optional<ReadOnlyFile> openIfRegular(const std::filesystem::path& path, int& failure);
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    std::uint64_t size() const { return m_size; }
    const std::filesystem::path& path() const { return m_path; }

    // Reads exactly `n` bytes at `offset`; throws when the file is shorter.
    void readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const;

private:
    ReadOnlyFile(std::filesystem::path path, int fd);
    // The size of the open file; false when it is no regular file.
    bool takeSize();

    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

}  // namespace korvix::px
