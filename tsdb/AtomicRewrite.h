#pragma once

#include "tsdb/paradox/ParadoxTypes.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace korvix::tsdb {

// Replaces the rows of one or more Paradox tables together: either every
// table holds its new rows afterwards or every original is back byte for byte.
//
// Steps: refuse what the codec must not rewrite; keep a copy of every
// original (and its primary index) in the tool's data folder; write each new
// table beside its original, flush it and read it back; only then rename the
// new files over the originals. A failure at any step restores the originals
// from the kept copies.
class AtomicRewrite {
public:
    struct Table {
        std::filesystem::path db;
        std::vector<px::Record> rows;  // keyed tables are sorted into key order here
    };

    enum class Stage {
        Written,       // all new files written, flushed and verified; nothing renamed
        BeforeRename,  // about to rename the new files of `db`
        Renamed,       // the new files of `db` are in place
    };
    // Called at every stage; a hook that throws simulates a failure there.
    using StageHook = std::function<void(Stage, const std::filesystem::path& db)>;
    static void setStageHook(StageHook hook);

    // Throws DataError with the cause; the originals are then unchanged.
    static void replaceTables(std::vector<Table> tables);

    // The primary index beside `db` (any letter case), or where a new one goes.
    static std::filesystem::path primaryIndexOf(const std::filesystem::path& db);
};

}  // namespace korvix::tsdb
