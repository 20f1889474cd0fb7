#include "cpk/workspace/CpkWorkspace.h"

#include "app/Dialogs.h"
#include "app/EventPump.h"
#include "app/Settings.h"
#include "app/shares/DriveConnection.h"
#include "app/shares/ShareMount.h"
#include "app/shares/SharePath.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/qa/StationAccess.h"
#include "cpk/run/DailyLogDays.h"
#include "cpk/run/DailyLogTable.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/StationLogReading.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <optional>
#include <deque>
#include <functional>
#include <memory>
#include <atomic>
#include <climits>

// A Cpk run over several stations: each station's share is mounted and
// resolved to its log folder when the run starts, the logs are read on
// worker threads, one station each, and laid into DataInput on this thread
// in date order, within a day in the order the stations were chosen.
namespace korvix {

using namespace workspace;

namespace {

// The parts of the stations' logs, shared out among the workers of a pass:
// each begins with a station of its own and then helps with the parts left
// of the others, so that ten stations keep eight workers busy to the end.
// A station's connections are kept from one part and pass to the next, so
// that a station has as many as its workers' streams read it at once; a
// connection is used by one stream at a time, and its tables of a part
// share their layout, and so its binding and prepared statement. The
// spelling of its files learnt in one part serves the next.
class PartShares {
public:
    using Job = std::function<void(int station, int part, StationLinks& links)>;
    PartShares(int stations, int workers) : m_stations(stations), m_workers(workers), m_state(std::size_t(stations)) {}
    // Every (station, part) once, through `job`, on the pool's workers.
    std::vector<QFuture<void>> start(QThreadPool& pool, const Job& job)
    {
        for (Station& station : m_state)
            station.next = 1;
        std::vector<QFuture<void>> running;
        for (int w = 0; w < m_workers; ++w)
            running.push_back(QtConcurrent::run(&pool, [this, job, w] { work(w, job); }));
        return running;
    }

private:
    struct Station {
        std::atomic<int> next{1};  // its next part
        std::mutex mutex;
        std::vector<std::unique_ptr<tsdb::Connection>> idle;
        QString knownFile;
    };
    void work(int worker, const Job& job)
    {
        for (int station = worker % std::max(m_stations, 1);;) {
            int part = 0;
            for (int k = 0; k < m_stations && part == 0; ++k) {
                const int candidate = (station + k) % m_stations;
                if (const int p = m_state[std::size_t(candidate)].next++; p <= kLogParts) {
                    station = candidate;
                    part = p;
                }
            }
            if (part == 0)
                return;
            Station& s = m_state[std::size_t(station)];
            StationLinks links;
            {
                const std::lock_guard lock(s.mutex);
                links.knownFile = s.knownFile;
                for (auto& connection : links.connections) {
                    if (s.idle.empty())
                        break;
                    connection = std::move(s.idle.back());
                    s.idle.pop_back();
                }
            }
            job(station, part, links);
            const std::lock_guard lock(s.mutex);
            if (!links.knownFile.isEmpty())
                s.knownFile = links.knownFile;
            for (auto& connection : links.connections)
                if (connection)
                    s.idle.push_back(std::move(connection));
        }
    }

    int m_stations;
    int m_workers;
    std::deque<Station> m_state;
};

}  // namespace

int StationReaderCount(int stations)
{
    const int byDefault = std::clamp(stations, 1, kMaxStationReaders);
    bool ok = false;
    const int set = Settings::get(QStringLiteral("StationReaders"), byDefault).toInt(&ok);
    return ok && set >= 1 ? std::min(set, stations) : byDefault;
}

bool CpkWorkspace::goOnWithout(const QStringList& faults, int reachable)
{
    if (faults.isEmpty())
        return true;
    const QString text = faults.join(QLatin1Char('\n'));
    if (reachable == 0) {
        showMessage(text, MessageIcon::Error);
        return false;
    }
    if (const auto answer = m_controls.skipUnreachableStations()) {
        showMessage(*answer ? text + QStringLiteral("\nThe run goes on with the other stations.") : text,
                    *answer ? MessageIcon::Warning : MessageIcon::Error);
        return *answer;
    }
    return dialogs().message(text + QStringLiteral("\n\nGo on with the other stations?"), MessageIcon::Question,
                             MessageButtons::YesNo)
           == MessageAnswer::Yes;
}

std::optional<std::vector<CpkWorkspace::RunStation>> CpkWorkspace::resolveRunStations(const QStringList& entries)
{
    std::vector<RunStation> stations;
    QStringList faults;
    for (const QString& entry : entries) {
        RunStation station{entry, {}};
        QString why;
        if (entry == kLocalhost) {
            if (m_state.testSystemHome.isEmpty())
                why = QStringLiteral("no test-system home is set");
            else
                station.logFolder = tsdb::LogFolder(m_state.testSystemHome);
        } else if (const QString address = QaDatabase::stationAddress(entry);
                   const auto share = SharePath::forStation(address, QString::fromLatin1(StationAccess::kTestSystemShare), &why)) {
            QString password;
            try {
                password = StationAccess::LookUpStationPassword(address);
            } catch (const std::exception& e) {
                // A store that cannot be read gives an empty password, as
                // a station without one has.
                faults << QStringLiteral("Can't read the password of station %1: %2").arg(entry, ErrorDescription(e));
            }
            m_controls.setInformation(QStringLiteral("Connecting to ") + share->displayText() + QStringLiteral(" ..."));
            const ShareMount::Result mounted = ShareMount::mount(*share, ShareMount::credentialsFor(password),
                                                                 DriveConnection::kDeadline,
                                                                 [this] { return m_state.stopRequested; });
            if (mounted.ok())
                station.logFolder = tsdb::LogFolder(mounted.folder);
            else
                why = mounted.error;
        }
        if (m_state.stopRequested && confirmStop())
            return std::nullopt;
        if (station.logFolder.isEmpty())
            faults << QStringLiteral("Can't reach station %1: %2").arg(entry, why);
        stations.push_back(std::move(station));
    }
    const auto reachable = std::count_if(stations.begin(), stations.end(),
                                         [](const RunStation& s) { return !s.logFolder.isEmpty(); });
    if (!goOnWithout(faults, int(reachable)))
        return std::nullopt;
    return stations;
}

bool CpkWorkspace::LoadStationLogs(const std::vector<RunStation>& stations)
{
    beginLoading();
    const ProgressEnd progressEnd{m_controls};
    LogRunRange range;
    try {
        range = logRunRange();
    } catch (const std::exception& e) {
        noteLoadFault(e, {}, QString());
        return false;
    }

    ReadProgress progress;
    QThreadPool pool;
    pool.setMaxThreadCount(StationReaderCount(int(stations.size())));
    // Each worker's other streams (listStationPart).
    QThreadPool streams;
    streams.setMaxThreadCount(pool.maxThreadCount() * (kTablesInFlight - 1));
    std::vector<QString> folders;
    std::vector<int> stationOf;  // the run's position of each reachable station
    for (int i = 0; i < int(stations.size()); ++i)
        if (!stations[std::size_t(i)].logFolder.isEmpty()) {
            folders.push_back(stations[std::size_t(i)].logFolder);
            stationOf.push_back(i);
        }
    const int reachable = int(folders.size());
    m_controls.setInformation(QStringLiteral("Reading data from %1 stations ...").arg(reachable));
    PartShares shares(reachable, pool.maxThreadCount());
    auto reads = std::vector<std::vector<StationRead>>(std::size_t(reachable), std::vector<StationRead>(kLogParts));
    // Waits for a pass with the window kept going; false when the user stopped.
    const auto pass = [&](const PartShares::Job& job) {
        const std::vector<QFuture<void>> running = shares.start(pool, job);
        const auto done = [&running] {
            return std::all_of(running.begin(), running.end(), [](const QFuture<void>& f) { return f.isFinished(); });
        };
        while (!done()) {
            pumpEvents();
            reportLoading(progress.tablesRead, progress.tablesFound);
            if (!progress.cancel && confirmStop()) {
                progress.cancel = true;
                m_loadStopped = true;
            }
            QThread::msleep(2);
        }
        pool.waitForDone();
        return !m_loadStopped;
    };
    if (!pass([&](int station, int part, StationLinks& links) {
            listStationPart(reads[std::size_t(station)][std::size_t(part - 1)], folders[std::size_t(station)],
                            links, part, range, progress, streams);
        }))
        return true;

    // The stations whose reading failed, and the tables of the others.
    struct Placed {
        StationTable* table;
        int station;  // in the run's order
    };
    std::vector<Placed> placed;
    QStringList faults;
    int unreadable = 0;
    const auto collect = [&] {
        placed.clear();
        faults.clear();
        unreadable = 0;
        for (int r = 0; r < reachable; ++r) {
            // The first fault of the station's parts names it; a station
            // left out after the first pass has none.
            std::vector<StationRead>& parts = reads[std::size_t(r)];
            if (parts.empty()) {
                ++unreadable;
                continue;
            }
            const auto faulted =
                std::find_if(parts.begin(), parts.end(), [](const StationRead& p) { return !p.fault.isEmpty(); });
            if (faulted != parts.end()) {
                faults << QStringLiteral("Can't read the logs of station %1: %2")
                              .arg(stations[std::size_t(stationOf[std::size_t(r)])].entry, faulted->fault);
                ++unreadable;
                parts.clear();
                continue;
            }
            for (StationRead& part : parts)
                for (StationTable& t : part.tables)
                    placed.push_back({&t, stationOf[std::size_t(r)]});
        }
        // Date order, and within a day the order the stations were chosen.
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return std::tie(a.table->day.part, a.table->day.day, a.station)
                   < std::tie(b.table->day.part, b.table->day.day, b.station);
        });
    };
    const auto goOn = [&] {
        if (faults.isEmpty() || goOnWithout(faults, reachable - unreadable))
            return true;
        m_loadFault = faults.join(QStringLiteral("; "));
        m_controls.setInformation(m_loadFault);
        return false;
    };
    collect();
    if (!goOn())
        return false;
    // The records each table gives, as laying them out in order will take them.
    for (auto partBegin = placed.begin(); partBegin != placed.end();) {
        const int part = partBegin->table->day.part;
        const auto partEnd =
            std::find_if(partBegin, placed.end(), [part](const Placed& p) { return p.table->day.part != part; });
        qint64 before = 0;
        for (auto p = partBegin; p != partEnd; ++p) {
            p->table->wanted = int(std::clamp<qint64>(range.rowLimit - before, 0, INT_MAX));
            before += p->table->table.records;
        }
        partBegin = partEnd;
    }
    if (!pass([&](int station, int part, StationLinks& links) {
            if (!reads[std::size_t(station)].empty())
                readWantedRecords(reads[std::size_t(station)][std::size_t(part - 1)], folders[std::size_t(station)],
                                  links.connections.front(), range, progress);
        }))
        return true;
    // A station that failed in the second pass is left out as in the first.
    collect();
    if (!goOn())
        return false;

    LogReadPosition at;
    QString where;
    try {
        for (auto partBegin = placed.begin(); partBegin != placed.end();) {
            const int part = partBegin->table->day.part;
            const auto partEnd =
                std::find_if(partBegin, placed.end(), [part](const Placed& p) { return p.table->day.part != part; });
            int rowBase = 0;
            const int columnBase = m_state.itemCount;
            for (auto p = partBegin; p != partEnd; ++p) {
                const DailyLogTable& table = p->table->table;
                at = {table.fileName, 0, {}, {}};
                where = stations[std::size_t(p->station)].entry;
                if (table.empty()) {
                    refuseEmptyTable(table);
                    m_loadFault = where + QStringLiteral(": ") + m_loadFault;
                    m_controls.setInformation(m_loadFault);
                    return false;
                }
                placeLogTable(table, columnBase, rowBase, range.rowLimit, p->station);
            }
            partBegin = partEnd;
        }
    } catch (const std::exception& e) {
        noteLoadFault(e, at, where);
        return false;
    }
    m_runStations.clear();
    for (const RunStation& station : stations)
        m_runStations << station.entry;
    return true;
}

}  // namespace korvix
