#pragma once

#include "cpk/qa/AccessFile.h"

namespace korvix {

// An Access file opened by what reads it: mdbtools (MdbAccessReader.h),
// installed by whoever wires the process. libmdb is loaded only by a run
// that imports an Access file: the program installs an opener that loads
// the module holding the real one on its first call.
class AccessReader {
public:
    virtual ~AccessReader() = default;
    // As AccessFile::openTable.
    virtual std::unique_ptr<AccessTableRows> openTable(const QString& name) = 0;
};

// Opens `file`; throws tsdb::DataError as AccessFile's constructor does.
using AccessOpener = std::unique_ptr<AccessReader> (*)(const QString& file);
void setAccessOpener(AccessOpener opener);
AccessOpener accessOpener();

}  // namespace korvix
