#pragma once

#include "tsdb/DataError.h"

#include <filesystem>

namespace korvix::tsdb {

// Thrown when another run holds a folder's lock: a refusal, nothing was
// changed. The description names the holder.
class FolderBusy : public DataError {
public:
    using DataError::DataError;
};

// One writer per test-program folder, across processes and machines that
// share the folder (a local disk or a mounted share).
//
// The lock is the file `kFileName` in the folder, created exclusively and
// holding the host, process, user and time of its holder, plus an advisory
// lock (flock) on it wherever the file system supports one. A second writer
// is refused at once (FolderBusy) with the holder named. A lock left by a
// process of this host that has ended is taken over; one from another host
// cannot be checked from here and is reported with its age, so that the
// user can remove it once nothing runs there any more.
//
// Within one process the lock is re-entrant: a job that holds it may open
// connections and commit rewrites of the same folder.
class ProgramFolderLock {
public:
    static constexpr const char* kFileName = "Korvix4100Tools.lock";

    // Throws FolderBusy when held elsewhere, DataError when the folder
    // cannot be locked at all (it is read-only, say).
    explicit ProgramFolderLock(const std::filesystem::path& folder);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    // Removes what rewrites cut short left in `folder` (new and restore files
    // of tables, half-made lock files of ended processes), but only when no
    // one holds the folder's lock. Cheap when there is nothing; never throws.
    static void removeLeftovers(const std::filesystem::path& folder);

    // Whether a temporary name belongs to a table rewrite (".k4new", ".k4restore").
    static bool isRewriteLeftover(const std::filesystem::path& name);

private:
    std::string m_key;
};

}  // namespace korvix::tsdb
