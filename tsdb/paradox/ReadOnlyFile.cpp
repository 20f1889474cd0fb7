#include "tsdb/paradox/ReadOnlyFile.h"

#include "tsdb/paradox/ParadoxTypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace korvix::px {

namespace {

// Non-blocking, so that a FIFO of a table's name is refused instead of
// waiting for a writer; reads of a regular file do not heed the flag.
int openForReading(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

ParadoxError cannotOpen(const std::filesystem::path& path, int error)
{
    return ParadoxError(path.string() + ": cannot be opened for reading (" + std::strerror(error) + ")");
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : m_path(path), m_fd(openForReading(path))
{
    if (m_fd < 0)
        throw cannotOpen(path, errno);
    if (!takeSize())
        throw ParadoxError(path.string() + ": is not a regular file");
}

std::optional<ReadOnlyFile> ReadOnlyFile::openIfRegular(const std::filesystem::path& path, int& failure)
{
    failure = 0;
    const int fd = openForReading(path);
    if (fd < 0) {
        if (errno != ENOENT)
            failure = errno;
        return std::nullopt;
    }
    ReadOnlyFile file(path, fd);
    if (!file.takeSize())
        return std::nullopt;
    return file;
}

// The size is the one request beside the open and the reads: it guards the
// header's record and block counts of a table whose blocks are never read
// (a run that needs none of its records), which a read's short count could
// not, as a read of the header alone ends before the blocks.
bool ReadOnlyFile::takeSize()
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    m_size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size)
{
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

void ReadOnlyFile::readAt(std::uint64_t offset, std::uint8_t* out, std::size_t n) const
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw ParadoxError(m_path.string() + ": read error (" + std::strerror(errno) + ")");
        if (r == 0)
            throw ParadoxError(m_path.string() + ": the file ends at byte " + std::to_string(offset + done)
                               + ", inside data it should hold");
        done += static_cast<std::size_t>(r);
    }
}

}  // namespace korvix::px
