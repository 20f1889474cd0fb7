#include "app/ScopedFolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvix {

ScopedFolderLock::ScopedFolderLock(const QString& folder)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
}

ScopedFolderLock::~ScopedFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // ends the lock
}

}  // namespace korvix
