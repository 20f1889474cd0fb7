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
    QByteArray bytes;
    char buffer[16384];
    int failure = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, qsizetype(n));
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        failure = errno;
        break;
    }
    ::close(fd);
    if (failure != 0) {
        error = systemReason(failure);
        return WholeFileRead::Failed;
    }
    content = bytes;
    return WholeFileRead::Read;
}

}  // namespace korvix
