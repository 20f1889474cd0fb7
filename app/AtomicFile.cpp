#include "app/AtomicFile.h"

#include "app/DescriptorWrite.h"
#include "app/ProcessTag.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <string>
#include <string_view>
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

// ".<name>.<host>-<pid>-<random>.tmp" beside the target: never the name of
// another process's temporary file, hidden from a listing of the folder,
// and telling which process of which host is writing it.
QByteArray temporaryName(const QByteArray& name)
{
    return '.' + name + '.' + QByteArray::fromStdString(processTag()) + '-'
         + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
}

// The process number in a temporary name of this host's writers, or 0.
long writerOf(std::string_view entry)
{
    static const std::string hostPart = '.' + fileNameSafe(hostName().value_or(std::string())) + '-';
    if (!entry.starts_with('.') || !entry.ends_with(".tmp"))
        return 0;
    entry.remove_suffix(4);
    const std::size_t randomAt = entry.rfind('-');
    if (randomAt == std::string_view::npos || randomAt + 1 == entry.size()
        || entry.find_first_not_of("0123456789abcdef", randomAt + 1) != std::string_view::npos)
        return 0;
    entry = entry.substr(0, randomAt);
    const std::size_t pidAt = entry.find_last_not_of("0123456789");
    if (pidAt == std::string_view::npos || pidAt + 1 == entry.size() || entry[pidAt] != '-'
        || !entry.substr(0, pidAt + 1).ends_with(hostPart))
        return 0;
    return std::strtol(std::string(entry.substr(pidAt + 1)).c_str(), nullptr, 10);
}

// A killed writer leaves its temporary file behind; the next write into the
// folder removes those of this host's writers that have ended. A running
// writer's file, and any of another host, stay.
void removeEndedWritersTemporaries(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const long own = long(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const long writer = writerOf(entry->d_name);
        if (writer > 0 && writer != own && processHasEnded(writer))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

int createTemporary(const QByteArray& folder, const QByteArray& name, QByteArray& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + '/' + temporaryName(name);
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
        removeEndedWritersTemporaries(folder);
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
