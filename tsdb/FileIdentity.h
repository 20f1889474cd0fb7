#pragma once

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

namespace korvix::tsdb {

// A table file as it was when it was read, so that a rewrite does not
// overwrite what another program wrote meanwhile. A rewrite renames a new
// file into place, so the inode tells it even within one tick of the
// file-time clock.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec;
    }

    // All zero when the file cannot be looked at.
    static FileIdentity of(const std::filesystem::path& p)
    {
        struct stat st{};
        if (::stat(p.c_str(), &st) != 0)
            return {};
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
};

}  // namespace korvix::tsdb
