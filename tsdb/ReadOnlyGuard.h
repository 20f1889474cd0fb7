#pragma once

struct sqlite3;

namespace korvix::tsdb {

// Confines a connection that runs statements typed by a user (the `sql`
// command) to reading the tables they name: functions that reach outside
// them (fts3_tokenizer, which hands out and takes code addresses;
// load_extension) are refused, as are ATTACH and pragmas that set anything,
// and the connection runs in SQLite's defensive mode. The tool's own binding
// of Paradox tables is unaffected.
void restrictToReading(sqlite3* db);

}  // namespace korvix::tsdb
