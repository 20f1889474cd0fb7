#include "cpk/workspace/StationLogReading.h"

#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/StationLogHeader.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/paradox/HeaderLayouts.h"

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace korvix::workspace {

namespace {

// A share whose station went away answers a lookup as if the table were
// not there; its folder, looked up before and after, tells the two apart.
void requireAnswering(const QString& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(QFile::encodeName(folder).toStdString(), error))
        throw tsdb::DataError(QStringLiteral("The log folder %1 does not answer: %2")
                                  .arg(folder, error ? QString::fromLocal8Bit(error.message().c_str())
                                                     : QStringLiteral("it is not a folder")));
}

std::unique_ptr<tsdb::Connection>& opened(std::unique_ptr<tsdb::Connection>& connection, const QString& folder)
{
    if (!connection) {
        auto made = std::make_unique<tsdb::Connection>();
        made->openParadoxFolder(folder, tsdb::Connection::TablesRead::LogsOnly);
        connection = std::move(made);
    }
    return connection;
}

// The file of table `name` beside `file` and with its suffix ("PS_20100106_1"
// beside ".../PS_20100105_1.DB": ".../PS_20100106_1.DB"); empty without a
// file, or for a name that is not a plain file name.
QString sameSpelling(const QString& file, const QString& name)
{
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    if (file.isEmpty() || dot < slash || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    return file.left(slash + 1) + name + file.mid(dot);
}

// How one stream of a part ended: the position of the day it failed on
// (the part's first failing day names the fault), or that it was stopped.
struct StreamEnd {
    std::size_t faultDay = SIZE_MAX;
    QString fault;
    bool stopped = false;
};

}  // namespace

void listStationPart(StationRead& out, const QString& folder, StationLinks& links, int part,
                     const LogRunRange& range, ReadProgress& progress, QThreadPool& streams)
{
    try {
        requireAnswering(folder);
        std::vector<DailyLogDay> days;
        for (const DailyLogDay& d :
             DailyLogDays(range.program, range.first, range.last, [&] { return LogFolderFileNames(folder); }))
            if (d.part == part)
                days.push_back(d);
        std::vector<std::optional<DailyLogTable>> read(days.size());
        std::array<StreamEnd, kTablesInFlight> ends;
        std::array<QString, kTablesInFlight> lastFiles;  // each stream's last table found
        lastFiles.fill(links.knownFile);
        std::atomic<bool> faulted{false};
        const auto cancelled = [&progress] { return progress.cancel.load(); };
        const auto stream = [&](int s) {
            LogReadPosition at;
            std::size_t i = std::size_t(s);
            try {
                px::HeaderLayouts layouts;
                QString& lastFile = lastFiles[std::size_t(s)];
                for (; i < days.size() && !faulted; i += kTablesInFlight) {
                    if (cancelled()) {
                        ends[std::size_t(s)].stopped = true;
                        return;
                    }
                    const QString name = range.tableName(days[i]);
                    at = {name + QStringLiteral(".db"), 0, {}, {}};
                    // A day's file is first opened where the day before's
                    // spelling puts it: the open is the lookup. Only a miss
                    // asks the connection, which knows every spelling.
                    std::optional<DailyLogTable> header;
                    if (const QString guess = sameSpelling(lastFile, name); !guess.isEmpty())
                        header = ReadStationLogHeader(guess, name, layouts);
                    if (!header) {
                        const QString file = opened(links.connections[std::size_t(s)], folder)->tableFile(name);
                        if (file.isEmpty())
                            continue;
                        // Gone since its lookup: a day without a table.
                        header = ReadStationLogHeader(file, name, layouts);
                        lastFile = file;
                    }
                    ++progress.tablesFound;
                    ++progress.tablesRead;
                    read[i] = std::move(header);
                    at.table.clear();
                }
            } catch (const std::exception& e) {
                ends[std::size_t(s)] = {i, DescribeLoadFault(e, at), false};
                faulted = true;
            }
        };
        std::vector<QFuture<void>> others;
        for (int s = 1; s < kTablesInFlight; ++s)
            others.push_back(QtConcurrent::run(&streams, stream, s));
        stream(0);
        for (QFuture<void>& other : others)
            other.waitForFinished();
        const auto first = std::min_element(ends.begin(), ends.end(), [](const StreamEnd& a, const StreamEnd& b) {
            return a.faultDay < b.faultDay;
        });
        if (!first->fault.isEmpty()) {
            out.fault = first->fault;
            return;
        }
        if (std::any_of(ends.begin(), ends.end(), [](const StreamEnd& e) { return e.stopped; })) {
            out.stopped = true;
            return;
        }
        for (const QString& file : lastFiles)
            if (!file.isEmpty())
                links.knownFile = file;
        for (std::size_t i = 0; i < days.size(); ++i) {
            if (!read[i])
                continue;
            // Days of one layout share one list of column names: what is
            // kept of a table read for its count is a few bytes.
            if (!out.tables.empty() && read[i]->fieldNames == out.tables.back().table.fieldNames)
                read[i]->fieldNames = out.tables.back().table.fieldNames;
            out.tables.push_back({days[i], std::move(*read[i]), 0});
        }
        requireAnswering(folder);
    } catch (const std::exception& e) {
        out.fault = DescribeLoadFault(e, {});
    }
}

void readWantedRecords(StationRead& part, const QString& folder, std::unique_ptr<tsdb::Connection>& connection,
                       const LogRunRange& range, ReadProgress& progress)
{
    LogReadPosition at;
    const auto cancelled = [&progress] { return progress.cancel.load(); };
    try {
        for (StationTable& t : part.tables) {
            if (t.wanted == 0)
                continue;
            auto table = ReadDailyLogTable(*opened(connection, folder), kDailyLogAlias, range.tableName(t.day),
                                           t.wanted, at, cancelled);
            if (!table) {
                part.stopped = true;
                return;
            }
            // The count of the first pass stands: the records taken were
            // chosen by it, whatever a station appended since.
            const qint64 counted = t.table.records;
            t.table = std::move(*table);
            t.table.records = counted;
            at.table.clear();
        }
        requireAnswering(folder);
    } catch (const std::exception& e) {
        part.fault = DescribeLoadFault(e, at);
    }
}

}  // namespace korvix::workspace
