#pragma once

#include "tsdb/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace korvix {

// The program cache in the QA database (table TPInformation): a copy of
// each cached program's parameter table 4100_Func_DataValue.DB, every column
// by position, followed by TPName. The table is created from the first
// program cached; a later program whose parameter table has other columns
// is refused and adds nothing.
class ProgramCache {
public:
    struct Hooks {
        // Asked before each program; true ends the refresh there.
        std::function<bool()> stopRequested;
        // After each program, copied or found empty.
        std::function<void(const QString& program)> programDone;
        // Programs done so far of all chosen.
        std::function<void(int done, int total)> progress;
    };
    enum class Outcome { Done, Stopped, RegistrationFailed };

    // The demo and scripts: caches `programs` from the test system below
    // `home` (their folders Database/Tpsdb/<name>/), replacing what was
    // cached of them. Throws tsdb::DataError on any failure.
    static void FillFromHome(const QString& home, const QStringList& programs);

    // What Update TP does: first removes every chosen program from the cache,
    // then copies them one by one, each in one transaction (a program is
    // either fully cached or not at all). `root` is the test-system root the
    // programs' folders lie below; KorvixTemp is pointed at each folder.
    // Throws tsdb::DataError (or std::exception) on a database error; what
    // was deleted or copied before stays so.
    static Outcome Refresh(const QString& root, const QStringList& programs, const Hooks& hooks = {});

    // Removes the programs' rows (Del TP). Throws tsdb::DataError.
    static void Delete(const QStringList& programs);

    // The names in the cache, as "Group By TPName" returns them; empty when
    // nothing was ever cached. Throws tsdb::DataError.
    static QStringList ListCachedPrograms();

    // Copies every row of the parameter table of the program whose folder
    // `source` is open on into the cache, in one transaction on `qa`.
    // Returns the number of rows copied. Throws tsdb::DataError.
    static int CopyProgram(tsdb::Connection& qa, tsdb::Connection& source, const QString& program);

    // A name that can only name one folder below Database/Tpsdb/.
    static bool isProgramFolderName(const QString& name);
};

}  // namespace korvix
