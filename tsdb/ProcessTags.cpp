/*
 * Reads an open file from offset zero up to a soft limit; pread leaves the descriptor's own
 * position alone.
 */
#include "tsdb/ProcessTags.h"

#include <cerrno>
#include <unistd.h>

namespace korvix::tsdb {

FileBytes readFromStart(int fd, qsizetype stopAfter)
{
    FileBytes out;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(out.bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            out.failed = true;
        // Tested before appending, so the result can exceed stopAfter: 16384 may return up to
        // 17408 bytes.
        if (n <= 0 || out.bytes.size() > stopAfter)
            return out;
        out.bytes.append(buffer, n);
    }
}

}  // namespace korvix::tsdb
