#pragma once

#include <QString>

namespace korvix {

// Serialises read-modify-write updates of the tool's own files in one folder
// (the registry, the settings) between processes of this machine: an
// advisory lock on the folder itself, held for the scope, so no lock file is
// left behind. Waits for a holder; where the folder cannot be locked the
// update goes on unserialised, as it did before.
class ScopedFolderLock {
public:
    explicit ScopedFolderLock(const QString& folder);
    ~ScopedFolderLock();
    ScopedFolderLock(const ScopedFolderLock&) = delete;
    ScopedFolderLock& operator=(const ScopedFolderLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace korvix
