#pragma once

#include "cpk/run/DailyLogDays.h"
#include "cpk/run/DailyLogTable.h"
#include "tsdb/Connection.h"

#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

class QThreadPool;

// The two passes of a run over several stations, over one part of one
// station's logs each: the workers of CpkWorkspace::LoadStationLogs run them.
namespace korvix::workspace {

// What the workers and the window's thread share while the logs are read.
struct ReadProgress {
    std::atomic<bool> cancel{false};
    std::atomic<qint64> tablesRead{0};
    std::atomic<qint64> tablesFound{0};
};

struct StationTable {
    DailyLogDay day;
    DailyLogTable table;
    int wanted = 0;  // the records the run takes of it, from the first pass's counts
};

struct StationRead {
    std::vector<StationTable> tables;  // in the order of DailyLogDays: part by part, days in order
    QString fault;                     // why the reading ended early, naming table and cell
    bool stopped = false;
};

// A share answers each open and read after a round trip to its gvfs
// backend; the time goes to waiting, not to work. So a worker reads a
// part's days in this many streams at once: stream s takes days s,
// s + kTablesInFlight, ..., and while one stream decodes a header the
// other's request is on its way.
constexpr int kTablesInFlight = 2;

// What reading a station keeps from one part to the next: a connection per
// stream, opened when a stream first needs one, and the file of a table
// found, at whose spelling the other days' files are looked for first.
struct StationLinks {
    std::array<std::unique_ptr<tsdb::Connection>, kTablesInFlight> connections;
    QString knownFile;
};

// The first pass over one part of one station's logs: which tables there
// are, and their columns and record counts from their headers. Which
// records the run takes depends on every station's counts; the second pass
// reads just those. A table's header costs one open and one read, sent to
// the share's backend (ReadStationLogHeader). `streams` runs the part's
// other streams.
void listStationPart(StationRead& out, const QString& folder, StationLinks& links, int part,
                     const LogRunRange& range, ReadProgress& progress, QThreadPool& streams);

// The second pass: the records wanted of the part's tables.
void readWantedRecords(StationRead& part, const QString& folder, std::unique_ptr<tsdb::Connection>& connection,
                       const LogRunRange& range, ReadProgress& progress);

}  // namespace korvix::workspace
