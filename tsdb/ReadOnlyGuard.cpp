#include "tsdb/ReadOnlyGuard.h"

#include <sqlite3.h>

#include <cstring>

namespace korvix::tsdb {
namespace {

bool named(const char* name, const char* const* list)
{
    if (!name)
        return false;
    for (const char* const* p = list; *p; ++p)
        if (sqlite3_stricmp(name, *p) == 0)
            return true;
    return false;
}

// Functions that read or write beyond the statement's tables; the last
// four exist only in some builds or shells, refused in case they are linked in.
constexpr const char* kRefusedFunctions[] = {"fts3_tokenizer", "load_extension", "readfile", "writefile", "edit",
                                              "fts5_source_id", nullptr};
// Pragmas that take a table's name and only describe it.
constexpr const char* kDescribingPragmas[] = {"table_info", "table_xinfo", "index_list", "index_info",
                                              "index_xinfo", "foreign_key_list", nullptr};

int authorize(void*, int action, const char* first, const char* second, const char*, const char*)
{
    switch (action) {
    case SQLITE_FUNCTION:
        return named(second, kRefusedFunctions) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        // A pragma that only reports ("PRAGMA x") or describes a table.
        return !second || named(first, kDescribingPragmas) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

}  // namespace

void restrictToReading(sqlite3* db)
{
    int ignored = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored);
    sqlite3_set_authorizer(db, authorize, nullptr);
}

}  // namespace korvix::tsdb
