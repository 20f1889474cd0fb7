#pragma once

#include "tsdb/paradox/ReadOnlyFile.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace korvix::tsdb {

// Finds the file of a Paradox table named in a statement, in one folder.
// The spellings a table file usually has are tried directly (the name as
// given when it carries ".db" in any case, else with ".DB" and ".db", the
// one found last first, so that a folder of either costs one look-up a name);
// only then is the name matched without regard to case, as the original
// platform did, against one listing of the folder. A Log folder holds tens
// of thousands of files, so the listing is taken once and taken again only
// when a name is not found and the folder may have changed since.
class TableFileNames {
public:
    explicit TableFileNames(QString folder);

    // The table file `sqlName` names; nullopt when there is none, or when
    // the name could reach outside the folder.
    std::optional<std::filesystem::path> resolve(const QString& sqlName);
    // The same file found by opening it, for reading at once: the open is
    // the look-up (a missing spelling costs a failed open, as a stat would).
    std::optional<px::ReadOnlyFile> open(const QString& sqlName);
    // How often the folder was listed (a diagnostic the tests read).
    std::uint64_t listings() const { return m_listings; }
    // How often a file name was looked up (a diagnostic the tests read).
    std::uint64_t lookups() const { return m_lookups; }

private:
    // Whether `path` is a regular file; throws DataError for a failure other
    // than its absence.
    bool isRegularFile(const QString& path);
    std::optional<std::filesystem::path> regularFileAt(const QString& path);
    std::optional<px::ReadOnlyFile> openRegularFile(const QString& path);
    // The spellings, then the listing, each tried by `atPath`.
    template <class Found>
    std::optional<Found> lookUp(const QString& sqlName, std::optional<Found> (TableFileNames::*atPath)(const QString&));
    bool listingMayBeStale() const;
    void list();

    QString m_folder;  // ends with "/"
    QHash<QString, QString> m_byFoldedName;  // case-folded file name -> file name
    bool m_listed = false;
    // The folder as it was when listed: a change of its entries changes
    // its modification time.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    timespec m_modified{};
    timespec m_listedAt{};
    std::uint64_t m_listings = 0;
    std::uint64_t m_lookups = 0;
    QString m_suffixes[2] = {QStringLiteral(".DB"), QStringLiteral(".db")};
};

}  // namespace korvix::tsdb
