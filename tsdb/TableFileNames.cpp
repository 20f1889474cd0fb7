#include "tsdb/TableFileNames.h"

#include "tsdb/DataError.h"
#include "tsdb/paradox/ReadOnlyFile.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <memory>

namespace korvix::tsdb {
namespace {

// A folder's modification time comes from a clock that lags the real one by
// up to a tick, and a change within the same tick leaves it as it was. A
// listing taken this soon after the folder's last change is not trusted to
// stay complete.
constexpr std::int64_t kRacyWindowNs = 100'000'000;

std::int64_t nanoseconds(const timespec& t)
{
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Only "no such file" means a table is absent. Any other failure (a share
// whose server went down answers EIO) must end the run, not read as a day
// without tests.
[[noreturn]] void throwLookupFailure(const QString& path, int error)
{
    throw DataError(QStringLiteral("Cannot look up %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

}  // namespace

bool TableFileNames::isRegularFile(const QString& path)
{
    ++m_lookups;
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return S_ISREG(st.st_mode);
    if (errno != ENOENT)
        throwLookupFailure(path, errno);
    return false;
}

namespace {

std::filesystem::path pathOf(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

}  // namespace

std::optional<std::filesystem::path> TableFileNames::regularFileAt(const QString& path)
{
    if (!isRegularFile(path))
        return std::nullopt;
    return pathOf(path);
}

std::optional<px::ReadOnlyFile> TableFileNames::openRegularFile(const QString& path)
{
    ++m_lookups;
    int failure = 0;
    auto file = px::ReadOnlyFile::openIfRegular(pathOf(path), failure);
    if (failure != 0)
        throwLookupFailure(path, failure);
    return file;
}

TableFileNames::TableFileNames(QString folder) : m_folder(std::move(folder))
{
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

template <class Found>
std::optional<Found> TableFileNames::lookUp(const QString& sqlName,
                                            std::optional<Found> (TableFileNames::*atPath)(const QString&))
{
    if (sqlName.isEmpty() || sqlName.contains(QLatin1Char('/')) || sqlName.contains(QLatin1Char('\\'))
        || sqlName.contains(QChar(0)) || sqlName == QLatin1String(".") || sqlName == QLatin1String(".."))
        return std::nullopt;
    const bool hasSuffix = sqlName.endsWith(QLatin1String(".db"), Qt::CaseInsensitive);
    const QString wanted = hasSuffix ? sqlName : sqlName + QStringLiteral(".DB");
    if (hasSuffix) {
        if (auto found = (this->*atPath)(m_folder + sqlName))
            return found;
    } else {
        // The suffix that was found last first: a folder's tables share one.
        for (int i = 0; i < 2; ++i) {
            if (auto found = (this->*atPath)(m_folder + sqlName + m_suffixes[i])) {
                if (i == 1)
                    std::swap(m_suffixes[0], m_suffixes[1]);
                return found;
            }
        }
    }
    const auto listed = [&]() -> std::optional<Found> {
        const auto found = m_byFoldedName.constFind(wanted.toCaseFolded());
        // The file may have gone since the listing; then there is none.
        return found == m_byFoldedName.constEnd() ? std::nullopt : (this->*atPath)(m_folder + *found);
    };
    if (m_listed)
        if (auto found = listed())
            return found;
    if (m_listed && !listingMayBeStale())
        return std::nullopt;
    list();
    return listed();
}

std::optional<std::filesystem::path> TableFileNames::resolve(const QString& sqlName)
{
    return lookUp(sqlName, &TableFileNames::regularFileAt);
}

std::optional<px::ReadOnlyFile> TableFileNames::open(const QString& sqlName)
{
    return lookUp(sqlName, &TableFileNames::openRegularFile);
}

bool TableFileNames::listingMayBeStale() const
{
    struct stat st{};
    if (::stat(QFile::encodeName(m_folder).constData(), &st) != 0)
        return true;
    if (st.st_dev != m_device || st.st_ino != m_inode || nanoseconds(st.st_mtim) != nanoseconds(m_modified))
        return true;
    return nanoseconds(m_listedAt) - nanoseconds(m_modified) < kRacyWindowNs;
}

void TableFileNames::list()
{
    ++m_listings;
    m_listed = true;
    m_byFoldedName.clear();
    const QByteArray folder = QFile::encodeName(m_folder);
    struct stat st{};
    // The time is taken before the folder is read, so that a change made
    // while it is read counts as after the listing.
    clock_gettime(CLOCK_REALTIME, &m_listedAt);
    // A listing that failed part-way is no listing: the next look-up lists again.
    const auto fail = [this](int error) {
        m_listed = false;
        m_byFoldedName.clear();
        throwLookupFailure(m_folder, error);
    };
    if (::stat(folder.constData(), &st) != 0) {
        if (errno != ENOENT)
            fail(errno);
        m_device = 0;
        m_inode = 0;
        m_modified = {};
        return;
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_modified = st.st_mtim;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir) {
        if (errno != ENOENT)
            fail(errno);
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            // A listing cut short would hide the tables after the fault.
            if (errno != 0)
                fail(errno);
            break;
        }
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        // Two files whose names differ only in case: the first in byte order
        // wins, whatever order the folder lists them in.
        auto& slot = m_byFoldedName[name.toCaseFolded()];
        if (slot.isEmpty() || QFile::encodeName(name) < QFile::encodeName(slot))
            slot = name;
    }
}

}  // namespace korvix::tsdb
