#include "app/WholeFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvix {
namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

FileBytes readFromStart(int fd, qsizetype stopAfter)
{
    FileBytes out;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(out.bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.failed = true;
            out.error = errno;
        }
        if (n <= 0 || out.bytes.size() > stopAfter)
            return out;
        out.bytes.append(buffer, n);
    }
}

WholeFileRead readWholeFile(const QString& path, QByteArray& content, QString& error)
{
    content.clear();
    error.clear();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return WholeFileRead::Missing;
        error = systemReason(errno);
        return WholeFileRead::Failed;
    }
    const FileBytes read = readFromStart(fd);
    ::close(fd);
    if (read.failed) {
        error = systemReason(read.error);
        return WholeFileRead::Failed;
    }
    content = read.bytes;
    return WholeFileRead::Read;
}

}  // namespace korvix
