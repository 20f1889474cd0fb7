#pragma once

#include "tsdb/DataError.h"

#include <filesystem>
#include <optional>
#include <string>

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
    void release();
    // Bounded wait for the readers that were inside when the lock was taken.
    static void waitForReaders(const std::filesystem::path& folder);

    std::string m_key;
};

// A reader's hold on a test-program folder: any number of readers at once,
// none while a writer holds ProgramFolderLock, so a reader sees the whole
// program before a change or after it.
//
// Each reader leaves a marker file of its own in the folder (host, process,
// user, like the lock file) and then looks for the lock file; a writer
// creates the lock file and then waits for the markers to go. Either the
// reader sees the lock file or the writer sees the marker, whatever the
// order, and both need nothing but exclusive creation and a directory
// listing, so a mounted share without advisory locks behaves as a local
// disk does. (A shared flock would need a lock file that outlives writers,
// and flock on shares is not always there.) Markers of ended processes of
// this host are removed by the writer that finds them.
//
// A reader waits a few seconds for a writer, then is refused (FolderBusy)
// with the writer named; a writer waits as long for readers. A folder no
// marker can be made in (read-only for this user) is read without one:
// this user cannot write it either. Re-entrant within a process, and a
// process holding the folder's ProgramFolderLock reads it freely.
class SharedProgramFolderLock {
public:
    explicit SharedProgramFolderLock(const std::filesystem::path& folder);
    ~SharedProgramFolderLock();
    SharedProgramFolderLock(const SharedProgramFolderLock&) = delete;
    SharedProgramFolderLock& operator=(const SharedProgramFolderLock&) = delete;

private:
    std::string m_key;
    bool m_viaWriter = false;
};

// A job that changes one program while it reads another (or reads both):
// the two folders are locked in one fixed order, that of their names, so two
// jobs crossing each other (A from B, B from A) wait for each other in turn
// instead of each holding what the other needs.
class ProgramPairLock {
public:
    // `changing` false: both are only read.
    ProgramPairLock(const std::filesystem::path& changed, const std::filesystem::path& read, bool changing);

private:
    std::optional<ProgramFolderLock> m_changedFirst;
    std::optional<SharedProgramFolderLock> m_read;
    std::optional<ProgramFolderLock> m_changedLast;
    std::optional<SharedProgramFolderLock> m_readChanged;
};

}  // namespace korvix::tsdb
