#include "app/AtomicFile.h"

#include "app/DescriptorWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvix::AtomicFile {
namespace {

std::atomic<int> g_injectedError{0};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Failures carry the errno-derived reason; the public functions turn them
// into the one-line message.
struct Failure {
    QString reason;
};

[[noreturn]] void fail(int error)
{
    throw Failure{systemReason(error)};
}

// A symbolic link is followed, so the link keeps pointing at the new file.
QString resolvedTarget(const QString& target)
{
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        return info.symLinkTarget();  // dangling: the file is created where it points
    }
    return info.absoluteFilePath();
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t modeFor(const QByteArray& target, Access access)
{
    if (access == Access::Private)
        return 0600;
    struct stat st {};
    if (::stat(target.constData(), &st) == 0)
        return st.st_mode & 07777;
    return 0666 & ~currentUmask();
}

// ".<name>.<pid>-<random>.tmp" beside the target: never the name of another
// process's temporary file, and hidden from a listing of the folder.
int createTemporary(const QByteArray& folder, const QByteArray& name, QByteArray& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + "/." + name + '.' + QByteArray::number(::getpid()) + '-'
             + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void writeAll(int fd, const QByteArray& bytes)
{
    if (const int injected = g_injectedError.load())
        fail(injected);
    if (!writeFully(fd, bytes))
        fail(errno);
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Some file systems cannot sync a folder (EINVAL); the rename is done either way.
    (void)::fsync(fd);
    ::close(fd);
}

// `fill` writes the content through the open descriptor or by the name.
bool replace(const QString& target, Access access, QString* errorText,
             const std::function<void(int fd, const QByteArray& temporaryPath)>& fill)
{
    const QString resolved = resolvedTarget(target);
    const QFileInfo info(resolved);
    const QByteArray finalPath = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    QByteArray temporary;
    int fd = -1;
    try {
        fd = createTemporary(folder, name, temporary);
        if (fd < 0)
            fail(errno);
        fill(fd, temporary);
        if (const int injected = g_injectedError.load())
            fail(injected);
        if (::fchmod(fd, modeFor(finalPath, access)) != 0)
            fail(errno);
        if (::fsync(fd) != 0)
            fail(errno);
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0)
            fail(errno);
        if (::rename(temporary.constData(), finalPath.constData()) != 0)
            fail(errno);
    } catch (const Failure& failure) {
        if (fd >= 0)
            ::close(fd);
        if (!temporary.isEmpty())
            ::unlink(temporary.constData());
        if (errorText)
            *errorText = QStringLiteral("Cannot write %1: %2").arg(resolved, failure.reason);
        return false;
    }
    syncFolder(folder);
    return true;
}

}  // namespace

bool write(const QString& target, const QByteArray& bytes, QString* errorText, Access access)
{
    return replace(target, access, errorText, [&](int fd, const QByteArray&) { writeAll(fd, bytes); });
}

bool writeWith(const QString& target, const Producer& produce, QString* errorText, Access access)
{
    return replace(target, access, errorText, [&](int fd, const QByteArray& temporary) {
        QString reason;
        try {
            reason = produce(QFile::decodeName(temporary));
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
            if (reason.isEmpty())
                reason = QStringLiteral("the writer failed");
        }
        if (!reason.isEmpty())
            throw Failure{reason};
        // The producer wrote by name, perhaps through a new file of that
        // name: the descriptor must sync what the name holds now.
        const int current = ::open(temporary.constData(), O_RDWR | O_CLOEXEC);
        if (current < 0)
            fail(errno);
        if (::dup3(current, fd, O_CLOEXEC) < 0) {
            const int error = errno;
            ::close(current);
            fail(error);
        }
        ::close(current);
    });
}

void injectWriteErrorForTesting(int errorNumber)
{
    g_injectedError.store(errorNumber);
}

}  // namespace korvix::AtomicFile
