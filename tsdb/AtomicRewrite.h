#pragma once

#include "tsdb/paradox/BlockPacker.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <QDateTime>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace korvix::tsdb {

// Replaces the rows of one or more Paradox tables together: either every
// table holds its new rows afterwards or every original is back byte for byte.
//
// Steps: refuse what the codec must not rewrite; keep a copy of every
// original (and its primary index) in the tool's data folder, for the user
// only; copy them again into a replacement folder beside the tables, with
// the originals' rights and owner; write each new table beside its
// original, flush it and read it back; only then rename the new files over
// the originals. A failure at any step restores the originals, with their
// rights and owner, from the copies beside them.
//
// Before the first rename a journal naming every target, its copy and its
// new file is written to the replacement folder beside the tables
// ("prepared"); once the last rename is durable a commit record is added to
// it and only then are it and its folder removed. The journal belongs to the
// program, not to the user: a prepared journal left behind by a killed
// process or a power loss is undone (every target back to its original) by
// whoever next rewrites or opens the program, so a crash never leaves a mix
// of new and old files; a committed one is only cleared, so a finished
// change is never undone. Journals that earlier versions kept in the user's
// data folder are still recovered.
//
// The whole replacement holds the folder lock of every folder it writes
// (tsdb/ProgramFolderLock.h); new and restore files carry this process's
// host and id in their names and are created exclusively, never through a
// link. A table that is a symbolic link is rewritten at its target.
class AtomicRewrite {
public:
    struct Table {
        std::filesystem::path db;
        std::vector<px::Record> rows;  // keyed tables are sorted into key order here
        // Instead of `rows`, for an unkeyed table: the new records packed
        // into blocks, written as they are (px::rewriteTableAsBlocks), for a
        // job that moved and patched the records it read; the read-back
        // check then compares the blocks.
        std::optional<px::PackedBlocks> blocks = std::nullopt;
    };

    enum class Stage {
        Written,       // all new files written, flushed and verified; nothing renamed
        BeforeRename,  // about to rename the new files of `db`
        DataRenamed,   // keyed tables: the new `db` is in place, its new primary index not yet
        Renamed,       // the new files of `db` are in place
        Committed,     // the commit record is durable; the journal is removed next
    };
    // Called at every stage; a hook that throws simulates a failure there.
    using StageHook = std::function<void(Stage, const std::filesystem::path& db)>;
    static void setStageHook(StageHook hook);

    // Throws DataError with the cause; the originals are then unchanged.
    // FolderBusy when another run holds a folder's lock (tsdb/ProgramFolderLock.h).
    // Returns warnings about a change that was made and stands (a journal
    // that could not be removed); empty as a rule.
    [[nodiscard]] static QStringList replaceTables(std::vector<Table> tables);

    // Undoes every replacement interrupted by a crash (journals no running
    // replacement holds), each under the folder locks of its tables; one
    // whose folder another live run holds is left to that run. Cheap when
    // there is none. Throws DataError naming the files when one that touches
    // a table in `folder` (any folder when empty) cannot be undone, and
    // FolderBusy when one is left to another run; its journal then stays.
    static void recoverInterrupted(const std::filesystem::path& folder = {});

    // Removes the kept copies of all but the recent replacements; a copy an
    // unfinished replacement still names is never removed. Runs after every
    // successful replacement.
    struct KeepPolicy {
        int maxAgeDays = 30;
        int maxReplacements = 50;
    };
    static void pruneKeptCopies(const QDateTime& nowUtc, KeepPolicy policy);
    static void pruneKeptCopies(const QDateTime& nowUtc) { pruneKeptCopies(nowUtc, KeepPolicy()); }

    static std::filesystem::path keptTablesFolder();  // below AppPaths::dataFolder()
    // Where earlier versions kept journals, below AppPaths::dataFolder().
    static std::filesystem::path journalFolder();
    // The journals of replacements not yet finished beside the tables of `folder`.
    static std::vector<std::filesystem::path> journalsIn(const std::filesystem::path& folder);

    // The primary index beside `db` (any letter case), or where a new one goes.
    static std::filesystem::path primaryIndexOf(const std::filesystem::path& db);
};

}  // namespace korvix::tsdb
