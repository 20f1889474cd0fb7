#include "tsdb/ProgramFolderLock.h"

#include "app/DescriptorWrite.h"
#include "app/DisplayText.h"
#include "tsdb/ProcessTags.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QString>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvix::tsdb {
namespace {

constexpr int kAttempts = 8;
// A lock file without its holder's details younger than this is being
// created right now (on file systems without hard links the details follow
// the creation).
constexpr qint64 kCreationGraceSeconds = 10;
constexpr const char* kTemporaryInfix = ".Korvix4100Tools.lock.";

struct Held {
    int fd = -1;
    int count = 0;
};

std::mutex& heldMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, Held>& heldLocks()
{
    static std::map<std::string, Held> held;
    return held;
}

QString qs(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// As the lock file names its holder's host.
std::string lockHostName()
{
    return hostName().value_or("unknown");
}

std::string bootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().trimmed().toStdString();
}

// Field 22 of /proc/<pid>/stat: when the process started, in ticks since
// boot; with the boot id it tells a live holder from a later process that
// happens to have the same number.
std::string processStart(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19].toStdString() : std::string();
}

std::string userName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return pw->pw_name;
    return std::to_string(::geteuid());
}

struct Holder {
    QString host, user, boot, started;
    qint64 pid = 0;
    QDateTime since;
    bool complete = false;
};

QByteArray describeSelf()
{
    QByteArray out;
    out += "host=" + QByteArray::fromStdString(lockHostName()) + '\n';
    out += "pid=" + QByteArray::number(::getpid()) + '\n';
    out += "user=" + QByteArray::fromStdString(userName()) + '\n';
    out += "boot=" + QByteArray::fromStdString(bootId()) + '\n';
    out += "started=" + QByteArray::fromStdString(processStart(::getpid())) + '\n';
    out += "since=" + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n';
    return out;
}

Holder parseHolder(const QByteArray& text)
{
    Holder h;
    QMap<QByteArray, QByteArray> values;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values[line.left(eq)] = line.mid(eq + 1);
    }
    h.host = QString::fromUtf8(values.value("host"));
    h.user = QString::fromUtf8(values.value("user"));
    h.boot = QString::fromUtf8(values.value("boot"));
    h.started = QString::fromUtf8(values.value("started"));
    bool ok = false;
    h.pid = values.value("pid").toLongLong(&ok);
    h.since = QDateTime::fromString(QString::fromUtf8(values.value("since")), Qt::ISODate);
    h.complete = ok && h.pid > 0 && !h.host.isEmpty() && h.since.isValid();
    return h;
}

// A holder's details are a few short lines: a larger file is read no further.
QByteArray readDetails(int fd)
{
    return readFromStart(fd, 16384).bytes;
}

bool writeAndSync(int fd, const QByteArray& data)
{
    return writeFully(fd, data) && ::fsync(fd) == 0;
}

bool isThisHost(const Holder& h)
{
    return h.host == QString::fromStdString(lockHostName());
}

// Whether the process a lock names still runs (this host only).
bool holderRuns(const Holder& h)
{
    if (!h.boot.isEmpty() && h.boot != QString::fromStdString(bootId()))
        return false;  // written before the last restart
    if (processHasEnded(long(h.pid)))
        return false;
    const std::string started = processStart(pid_t(h.pid));
    return h.started.isEmpty() || started.empty() || h.started == QString::fromStdString(started);
}

QString age(const QDateTime& since)
{
    const qint64 seconds = std::max<qint64>(0, since.secsTo(QDateTime::currentDateTimeUtc()));
    if (seconds < 120)
        return QStringLiteral("%1 seconds").arg(seconds);
    if (seconds < 7200)
        return QStringLiteral("%1 minutes").arg(seconds / 60);
    if (seconds < 172800)
        return QStringLiteral("%1 hours").arg(seconds / 3600);
    return QStringLiteral("%1 days").arg(seconds / 86400);
}

[[noreturn]] void refuse(const fs::path& folder, const fs::path& lockFile, const Holder& h)
{
    const QString where = escapedName(qs(folder));
    if (!h.complete)
        throw FolderBusy(QStringLiteral("The test program in %1 is being changed by another run right now; "
                                        "nothing was changed. Try again when it has finished.")
                             .arg(where));
    const QString who = QStringLiteral("%1 (process %2 on %3, since %4)")
                            .arg(escapedName(h.user.isEmpty() ? QStringLiteral("another user") : h.user))
                            .arg(h.pid)
                            .arg(escapedName(h.host), h.since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (isThisHost(h))
        throw FolderBusy(QStringLiteral("The test program in %1 is being changed by %2; nothing was changed. "
                                        "Try again when it has finished.")
                             .arg(where, who));
    throw FolderBusy(QStringLiteral("The test program in %1 is being changed by %2, %3 ago; nothing was changed. "
                                    "If nothing runs there any more, delete %4 and try again.")
                         .arg(where, who, age(h.since), escapedName(qs(lockFile))));
}

bool sameFile(int fd, const fs::path& path)
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && a.st_nlink > 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

bool flockUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// The lock file appears complete with its details and already flocked: it is
// made under a name of this process and hard-linked to the lock's name, which
// fails when that exists. Returns the held descriptor, -1 when the lock
// exists, throws when the folder cannot take one.
int create(const fs::path& folder, const fs::path& lockFile)
{
    const QByteArray details = describeSelf();
    const fs::path temporary = folder / (std::string(kTemporaryInfix) + lockHostName() + "." + std::to_string(::getpid()) + ".tmp");
    ::unlink(temporary.c_str());  // ours by name: a leftover of this process number
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (!writeAndSync(fd, details)) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw DataError(QStringLiteral("Cannot lock %1 for the change: %2").arg(escapedName(qs(folder)), reason(error)));
        }
        (void)::flock(fd, LOCK_EX | LOCK_NB);  // a new file: free, or not supported here
        const int linked = ::link(temporary.c_str(), lockFile.c_str());
        const int error = errno;
        ::unlink(temporary.c_str());
        if (linked == 0)
            return fd;
        ::close(fd);
        if (error == EEXIST)
            return -1;
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK)
            throw DataError(QStringLiteral("Cannot lock %1 for the change: %2").arg(escapedName(qs(folder)), reason(error)));
    } else if (errno != EEXIST) {
        throw DataError(QStringLiteral("Cannot lock %1 for the change: %2").arg(escapedName(qs(folder)), reason(errno)));
    }
    // No hard links here (some shares): create the name itself exclusively.
    fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return -1;
        throw DataError(QStringLiteral("Cannot lock %1 for the change: %2").arg(escapedName(qs(folder)), reason(errno)));
    }
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    if (!writeAndSync(fd, details)) {
        const int error = errno;
        ::unlink(lockFile.c_str());
        ::close(fd);
        throw DataError(QStringLiteral("Cannot lock %1 for the change: %2").arg(escapedName(qs(folder)), reason(error)));
    }
    return fd;
}

// Only a regular file can be a lock of this tool: a link (dangling or not)
// or a folder under the lock's name never frees by itself, so it is named
// for the user to remove instead of being waited for.
void refuseForeignLockFile(const fs::path& lockFile)
{
    struct stat st {};
    if (::lstat(lockFile.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return;
    const QString what = S_ISLNK(st.st_mode)  ? QStringLiteral("a symbolic link")
                         : S_ISDIR(st.st_mode) ? QStringLiteral("a folder")
                                               : QStringLiteral("not a regular file");
    throw DataError(QStringLiteral("The lock %1 is %2, not a lock of this tool; nothing was changed. "
                                   "Remove it and try again.")
                        .arg(escapedName(qs(lockFile)), what));
}

enum class Existing { Gone, TakenOver };

// Looks at a lock file that exists: refuses when its holder may still run,
// removes it when its holder has ended.
Existing examine(const fs::path& folder, const fs::path& lockFile)
{
    refuseForeignLockFile(lockFile);
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Existing::Gone;
        throw DataError(QStringLiteral("Cannot read the lock %1: %2").arg(escapedName(qs(lockFile)), reason(errno)));
    }
    const Holder holder = parseHolder(readDetails(fd));
    bool flocked = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        flocked = true;
    } else if (errno == EWOULDBLOCK) {
        ::close(fd);
        refuse(folder, lockFile, holder);
    } else if (!flockUnsupported(errno)) {
        ::close(fd);
        refuse(folder, lockFile, holder);
    }
    if (flocked && !sameFile(fd, lockFile)) {
        ::close(fd);
        return Existing::Gone;  // released while we looked
    }
    bool stale = false;
    if (!holder.complete) {
        struct stat st {};
        stale = ::fstat(fd, &st) == 0 && QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtime) > kCreationGraceSeconds;
    } else if (isThisHost(holder)) {
        stale = !holderRuns(holder);
    }
    if (!stale) {
        ::close(fd);
        refuse(folder, lockFile, holder);
    }
    // Still holding its flock, so no one else takes this same stale file over.
    if (!flocked || sameFile(fd, lockFile))
        ::unlink(lockFile.c_str());
    ::close(fd);
    return Existing::TakenOver;
}

std::string keyOf(const fs::path& folder)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(folder, ec);
    return (ec ? fs::absolute(folder).lexically_normal() : canonical).string();
}

void take(const std::string& key, const fs::path& folder, Held& held)
{
    const fs::path lockFile = folder / ProgramFolderLock::kFileName;
    try {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const int fd = create(folder, lockFile);
            if (fd >= 0) {
                held.fd = fd;
                held.count = 1;
                break;
            }
            examine(folder, lockFile);
        }
    } catch (...) {
        heldLocks().erase(key);
        throw;
    }
    if (held.count == 0) {
        heldLocks().erase(key);
        refuse(folder, lockFile, Holder{});
    }
}

// Readers' markers: one per process and folder, named by host and process.
constexpr const char* kReaderPrefix = ".Korvix4100Tools.reading.";
constexpr auto kReaderWait = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

fs::path readerMarker(const fs::path& folder)
{
    return folder / (std::string(kReaderPrefix) + lockHostName() + "." + std::to_string(::getpid()));
}

QString holderText(const Holder& h)
{
    return QStringLiteral("%1 (process %2 on %3)")
        .arg(escapedName(h.user.isEmpty() ? QStringLiteral("another user") : h.user))
        .arg(h.pid)
        .arg(escapedName(h.host));
}

// The reader named by a marker another process left, if it may still read:
// an ended process of this host leaves none (its marker is removed).
std::optional<Holder> liveReader(const fs::path& marker)
{
    const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;  // gone meanwhile, or not a marker at all
    const Holder h = parseHolder(readDetails(fd));
    struct stat st {};
    const bool young = ::fstat(fd, &st) == 0 && QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtime) <= kCreationGraceSeconds;
    ::close(fd);
    if (!h.complete ? !young : (isThisHost(h) && !holderRuns(h))) {
        ::unlink(marker.c_str());
        return std::nullopt;
    }
    return h;
}

// The readers of `folder` other than this process, as their markers name them.
std::vector<std::pair<fs::path, Holder>> otherReaders(const fs::path& folder)
{
    std::vector<std::pair<fs::path, Holder>> readers;
    const fs::path own = readerMarker(folder);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.path().filename().string().starts_with(kReaderPrefix) || entry.path() == own)
            continue;
        if (auto h = liveReader(entry.path()))
            readers.emplace_back(entry.path(), *h);
    }
    return readers;
}

}  // namespace

// A writer that has its lock file in place lets the readers already inside
// finish: they saw no lock file and read on. New readers see it and wait.
void ProgramFolderLock::waitForReaders(const fs::path& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + kReaderWait;
    for (;;) {
        const auto readers = otherReaders(folder);
        if (readers.empty())
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            const auto& [marker, h] = readers.front();
            QString text = QStringLiteral("The test program in %1 is being read by %2; nothing was changed. ")
                               .arg(escapedName(qs(folder)), h.complete ? holderText(h) : QStringLiteral("another run"));
            text += h.complete && !isThisHost(h)
                        ? QStringLiteral("If nothing runs there any more, delete %1 and try again.").arg(escapedName(qs(marker)))
                        : QStringLiteral("Try again when it has finished.");
            throw FolderBusy(text);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

namespace {

std::map<std::string, int>& sharedHolds()
{
    static std::map<std::string, int> held;
    return held;
}

// Whether the folder has a lock file, a writer's or one left behind.
bool lockFileExists(const fs::path& folder)
{
    struct stat st {};
    return ::lstat((folder / ProgramFolderLock::kFileName).c_str(), &st) == 0;
}

enum class Marker { Made, Unwritable };

Marker makeMarker(const fs::path& folder)
{
    const fs::path marker = readerMarker(folder);
    ::unlink(marker.c_str());  // ours by name: a leftover of this process number
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno == EROFS || errno == EACCES || errno == EPERM)
            return Marker::Unwritable;
        throw DataError(QStringLiteral("Cannot read %1 safely: %2").arg(escapedName(qs(folder)), reason(errno)));
    }
    const bool written = writeAndSync(fd, describeSelf());
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(marker.c_str());
        throw DataError(QStringLiteral("Cannot read %1 safely: %2").arg(escapedName(qs(folder)), reason(error)));
    }
    return Marker::Made;
}

[[noreturn]] void refuseReading(const fs::path& folder, const fs::path& lockFile)
{
    Holder h;
    if (const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        h = parseHolder(readDetails(fd));
        ::close(fd);
    }
    throw FolderBusy(QStringLiteral("The test program in %1 is being changed by %2; try again when it has finished.")
                         .arg(escapedName(qs(folder)), h.complete ? holderText(h) : QStringLiteral("another run")));
}

// Waits, a bounded time, until no writer holds the folder and this
// process's marker is in place before any writer's lock file.
void enterAsReader(const fs::path& folder)
{
    const fs::path lockFile = folder / ProgramFolderLock::kFileName;
    const auto deadline = std::chrono::steady_clock::now() + kReaderWait;
    for (;;) {
        const Marker marker = makeMarker(folder);
        if (!lockFileExists(folder))
            return;
        if (marker == Marker::Made)
            ::unlink(readerMarker(folder).c_str());
        try {
            examine(folder, lockFile);  // removes a lock its ended holder left
        } catch (const FolderBusy&) {
            if (std::chrono::steady_clock::now() >= deadline)
                refuseReading(folder, lockFile);
            std::this_thread::sleep_for(kPollInterval);
        }
    }
}

}  // namespace

SharedProgramFolderLock::SharedProgramFolderLock(const fs::path& folderIn)
{
    std::error_code ec;
    if (!fs::is_directory(folderIn, ec))
        return;
    const std::string key = keyOf(folderIn);
    std::lock_guard guard(heldMutex());
    if (auto it = heldLocks().find(key); it != heldLocks().end() && it->second.count > 0) {
        ++it->second.count;  // this process writes it: nothing changes under us
        m_key = key;
        m_viaWriter = true;
        return;
    }
    int& count = sharedHolds()[key];
    if (count == 0) {
        try {
            enterAsReader(fs::path(key));
        } catch (...) {
            sharedHolds().erase(key);
            throw;
        }
    }
    ++count;
    m_key = key;
}

SharedProgramFolderLock::~SharedProgramFolderLock()
{
    if (m_key.empty())
        return;
    std::lock_guard guard(heldMutex());
    if (m_viaWriter) {
        auto it = heldLocks().find(m_key);
        if (it != heldLocks().end())
            --it->second.count;  // the writer's own object releases the file
        return;
    }
    auto it = sharedHolds().find(m_key);
    if (it == sharedHolds().end() || --it->second > 0)
        return;
    ::unlink(readerMarker(fs::path(m_key)).c_str());
    sharedHolds().erase(it);
}

ProgramPairLock::ProgramPairLock(const fs::path& changed, const fs::path& read, bool changing)
{
    const bool changedFirst = keyOf(changed) < keyOf(read);
    if (!changing) {
        if (changedFirst)
            m_readChanged.emplace(changed);
        m_read.emplace(read);
        if (!changedFirst)
            m_readChanged.emplace(changed);
        return;
    }
    if (changedFirst)
        m_changedFirst.emplace(changed);
    m_read.emplace(read);
    if (!changedFirst)
        m_changedLast.emplace(changed);
}

ProgramFolderLock::ProgramFolderLock(const fs::path& folderIn)
{
    // A folder that does not exist holds nothing to protect; the reads that
    // follow report it in their own words.
    std::error_code ec;
    if (!fs::is_directory(folderIn, ec))
        return;
    m_key = keyOf(folderIn);
    const fs::path folder(m_key);
    {
        std::lock_guard guard(heldMutex());
        Held& held = heldLocks()[m_key];
        if (held.count > 0) {
            ++held.count;
            return;
        }
        take(m_key, folder, held);
    }
    try {
        waitForReaders(folder);
    } catch (...) {
        release();
        throw;
    }
    // Nothing of an ended rewrite stays beside the tables this one writes.
    removeLeftovers(folder);
}

ProgramFolderLock::~ProgramFolderLock()
{
    release();
}

void ProgramFolderLock::release()
{
    if (m_key.empty())
        return;
    std::lock_guard guard(heldMutex());
    auto it = heldLocks().find(m_key);
    if (it == heldLocks().end() || --it->second.count > 0)
        return;
    // The name goes first, while the flock still keeps others waiting on
    // this file; a contender that locked it meanwhile sees it unlinked.
    const fs::path lockFile = fs::path(m_key) / kFileName;
    if (sameFile(it->second.fd, lockFile))
        ::unlink(lockFile.c_str());
    ::close(it->second.fd);
    heldLocks().erase(it);
    m_key.clear();
}

bool ProgramFolderLock::isRewriteLeftover(const fs::path& name)
{
    const std::string n = name.filename().string();
    return n.ends_with(".k4new") || n.ends_with(".k4restore");
}

void ProgramFolderLock::removeLeftovers(const fs::path& folder)
{
    try {
        std::vector<fs::path> rewriteFiles, lockTemporaries;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (isRewriteLeftover(name))
                rewriteFiles.push_back(entry.path());
            else if (name.starts_with(kTemporaryInfix) && name.ends_with(".tmp"))
                lockTemporaries.push_back(entry.path());
        }
        // A half-made lock file of a process of this host that has ended.
        const std::string ownHostPrefix = std::string(kTemporaryInfix) + lockHostName() + ".";
        for (const fs::path& p : lockTemporaries) {
            const std::string name = p.filename().string();
            if (!name.starts_with(ownHostPrefix))
                continue;
            const std::string pidText = name.substr(ownHostPrefix.size(), name.size() - ownHostPrefix.size() - 4);
            const long pid = std::strtol(pidText.c_str(), nullptr, 10);
            if (pid != ::getpid() && processHasEnded(pid))
                fs::remove(p, ec);
        }
        // A lock file of an ended process goes too (taken over and released).
        const bool lockLeft = fs::exists(folder / ProgramFolderLock::kFileName, ec);
        if (rewriteFiles.empty() && !lockLeft)
            return;
        // Only a holder of the lock writes such files: once the lock is ours,
        // the ones there belong to no running rewrite.
        const std::string key = keyOf(folder);
        bool heldHere = false;
        {
            std::lock_guard g(heldMutex());
            heldHere = heldLocks().count(key) && heldLocks()[key].count > 0;
        }
        if (heldHere) {
            if (rewriteFiles.empty())
                return;
            for (const fs::path& p : rewriteFiles)
                fs::remove(p, ec);
            return;
        }
        ProgramFolderLock lock(folder);  // removes them on the way
    } catch (const std::exception&) {
        // Held by someone else, or not lockable: the files wait for the next open.
    }
}

}  // namespace korvix::tsdb
