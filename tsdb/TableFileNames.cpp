#include "tsdb/TableFileNames.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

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

bool isRegularFile(const QByteArray& path)
{
    struct stat st{};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

std::filesystem::path pathOf(const QString& path)
{
    return std::filesystem::path(path.toStdString());
}

}  // namespace

TableFileNames::TableFileNames(QString folder) : m_folder(std::move(folder))
{
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
}

std::optional<std::filesystem::path> TableFileNames::resolve(const QString& sqlName)
{
    if (sqlName.isEmpty() || sqlName.contains(QLatin1Char('/')) || sqlName.contains(QLatin1Char('\\'))
        || sqlName.contains(QChar(0)) || sqlName == QLatin1String(".") || sqlName == QLatin1String(".."))
        return std::nullopt;
    const bool hasSuffix = sqlName.endsWith(QLatin1String(".db"), Qt::CaseInsensitive);
    const QString wanted = hasSuffix ? sqlName : sqlName + QStringLiteral(".DB");
    const QString spellings[] = {wanted, hasSuffix ? QString() : sqlName + QStringLiteral(".db")};
    for (const QString& spelling : spellings) {
        if (spelling.isEmpty())
            continue;
        const QString path = m_folder + spelling;
        if (isRegularFile(QFile::encodeName(path)))
            return pathOf(path);
    }
    if (!m_listed || !fromListing(wanted)) {
        if (m_listed && !listingMayBeStale())
            return std::nullopt;
        list();
    }
    return fromListing(wanted);
}

std::optional<std::filesystem::path> TableFileNames::fromListing(const QString& fileName) const
{
    const auto found = m_byFoldedName.constFind(fileName.toCaseFolded());
    if (found == m_byFoldedName.constEnd())
        return std::nullopt;
    const QString path = m_folder + *found;
    // The file may have gone since the listing; the caller then finds none.
    if (!isRegularFile(QFile::encodeName(path)))
        return std::nullopt;
    return pathOf(path);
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
    if (::stat(folder.constData(), &st) != 0) {
        m_device = 0;
        m_inode = 0;
        m_modified = {};
        return;
    }
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_modified = st.st_mtim;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.constData()), ::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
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
