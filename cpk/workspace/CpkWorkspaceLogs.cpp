#include "cpk/workspace/CpkWorkspace.h"

#include "app/EventPump.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/GridPainting.h"
#include "cpk/grid/DateText.h"
#include "cpk/run/DailyLogDays.h"
#include "cpk/run/DailyLogTable.h"
#include "cpk/run/LogSources.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/FieldValue.h"

#include <QDate>
#include <QFile>
#include <algorithm>
#include <climits>
#include <utility>

// The Cpk window's loading of the daily test logs into DataInput.
namespace korvix {

using tsdb::Connection;
using tsdb::DataError;
using namespace workspace;

namespace {

// The folder of a Paradox source's connect string: what follows
// "DefaultDir=" up to the next ";".
QString defaultFolder(const QString& connectString)
{
    const QString key = QStringLiteral("DefaultDir=");
    const qsizetype start = connectString.indexOf(key, 0, Qt::CaseInsensitive);
    if (start < 0)
        throw DataError(QStringLiteral("The log data source has no default folder"));
    const qsizetype end = connectString.indexOf(QLatin1Char(';'), start);
    if (end < 0)
        throw DataError(QStringLiteral("The connect string of the log data source has no \";\" after its folder"));
    return connectString.mid(start + key.size(), end - start - key.size());
}

// A day's table as the count before the reading found it: opened (the open
// is its look-up, and the reading uses that open file), or beyond the
// tables held open its path alone, opened when it is read.
struct FoundLogTable {
    std::optional<px::ReadOnlyFile> opened;
    QString path;
    bool found() const { return opened || !path.isEmpty(); }
};

// The tables a run holds open from the count to their reading: a month's or
// a few, far below a process's limit of open files and a share's of open
// handles; the tables of longer runs after them are looked up by name.
constexpr std::size_t kLogTablesHeldOpen = 400;

FoundLogTable findLogTable(const Connection& connection, const QString& table, bool holdOpen)
{
    FoundLogTable found;
    if (holdOpen)
        found.opened = connection.openTableFile(table);
    else
        found.path = connection.tableFile(table);
    return found;
}

QDate dateOf(const QString& text)
{
    if (const auto date = DateText::parse(text))
        return *date;
    throw DataError(QStringLiteral("Type mismatch: \"%1\" is not a date").arg(text));
}

}  // namespace

LogRunRange CpkWorkspace::logRunRange() const
{
    LogRunRange range;
    range.program = m_controls.programText();
    range.first = dateOf(m_controls.fromDateText());
    range.last = dateOf(m_controls.toDateText());
    if (range.first > range.last)
        throw DataError(QStringLiteral("The dates are reversed: %1 is after %2")
                            .arg(m_controls.fromDateText(), m_controls.toDateText()));
    // A run uses at most the sample size of each item's first records,
    // so later records are counted but never read. A sample size that is
    // no whole number ends the run before any sample is used.
    try {
        range.rowLimit = std::max(0, sampleSizeBox());
    } catch (const std::exception&) {
    }
    return range;
}

void CpkWorkspace::beginLoading()
{
    m_state.itemCount = 0;
    m_state.sampleCount = 0;
    m_logSources.clear();
    m_loadFault.clear();
    m_firstTablePlaced = false;
}

void CpkWorkspace::placeLogTable(const DailyLogTable& table, int columnBase, int& rowBase, int rowLimit, int station)
{
    if (table.records > INT_MAX - rowBase)
        throw DataError(QStringLiteral("%1 holds too many records").arg(table.fileName.chopped(3)));
    const int wanted = std::max(0, rowLimit - rowBase);
    const int loaded = std::min(wanted, table.loaded);
    const int fields = int(table.fieldNames.size());
    GridModel& grid = m_dataInput;
    if (!m_firstTablePlaced) {
        grid.clear();
        grid.setCols(fields + 1);
        grid.setRows(loaded + 1);
        m_firstTablePlaced = true;
    } else {
        grid.setCols(std::max(grid.cols(), columnBase + fields + 1));
        grid.setRows(std::max(grid.rows(), std::min(rowBase, rowLimit) + loaded + 1));
    }
    // The days of a part name the same columns: a name the row holds already
    // is left as it is (a year's run would write each a few hundred times).
    for (int c = 1; c <= fields; ++c) {
        const GridModel::Cell& caption = grid.cell(0, columnBase + c);
        if (caption.number || !caption.textEquals(table.fieldNames[c - 1]))
            grid.setTextAt(0, columnBase + c, table.fieldNames[c - 1]);
    }
    for (int r = 1; r <= loaded && r <= int(table.rows.size()); ++r) {
        const std::vector<DailyLogTable::Cell>& row = table.rows[std::size_t(r - 1)];
        for (int c = 1; c <= fields; ++c) {
            // The number beside its text: the run reads it without reading
            // the text again.
            const DailyLogTable::Cell& cell = row[std::size_t(c - 1)];
            if (cell.real)
                grid.setNumberAt(rowBase + r, columnBase + c, *cell.number, &tsdb::FieldValue::textOfReal);
            else if (cell.number)
                grid.setTextAt(rowBase + r, columnBase + c, cell.text, *cell.number);
            else
                grid.setTextAt(rowBase + r, columnBase + c, cell.text);
        }
    }
    m_logSources.add(table.fileName, columnBase + 1, fields, rowBase + 1, loaded,
                     table.serialField < 0 ? -1 : columnBase + table.serialField + 1, station);
    m_state.itemCount = columnBase + fields;
    rowBase += int(table.records);
    m_state.sampleCount = rowBase;
}

void CpkWorkspace::noteLoadFault(const std::exception& e, const LogReadPosition& at, const QString& where)
{
    m_loadFault = DescribeLoadFault(e, at);
    if (!where.isEmpty())
        m_loadFault = where + QStringLiteral(": ") + m_loadFault;
    m_controls.setInformation(m_loadFault);
}

bool CpkWorkspace::refuseEmptyTable(const DailyLogTable& table)
{
    m_loadFault = table.fileName
                  + (table.fieldNames.isEmpty() ? QStringLiteral(" has no columns") : QStringLiteral(" has no records"));
    m_controls.setInformation(m_loadFault);
    return false;
}

bool CpkWorkspace::LoadTestLogs()
{
    beginLoading();
    LogReadPosition at;
    const ProgressEnd progressEnd{m_controls};
    Connection connection;
    try {
        // Years of days are found by a listing of tens of thousands of
        // files, so it runs off this thread while the window goes on, as
        // does the open (a share may be slow to answer).
        runPumpingEvents([&] {
            connection.open(QStringLiteral("KorvixData"), {}, {}, Connection::TablesRead::LogsOnly);
        });
        // The source's folder, as its connect string names it, is where the
        // connection finds the tables; a connect string without it is a fault.
        const QString folder = defaultFolder(connection.connectString());
        const LogRunRange range = logRunRange();
        std::vector<DailyLogDay> days;
        runPumpingEvents([&] {
            days = DailyLogDays(range.program, range.first, range.last, [&] { return LogFolderFileNames(folder); });
        });

        // Station folders keep their files' original case: the data layer
        // matches a name as it binds it, without listing the folder per day.
        // Each name is looked up once: the files found here are the ones read.
        // The bar counts the tables there are, not the days times parts.
        std::vector<FoundLogTable> files(days.size());
        qint64 tables = 0;
        for (std::size_t i = 0; i < days.size(); ++i) {
            pumpEvents();  // years of days take a while to look up
            files[i] = findLogTable(connection, range.tableName(days[i]), i < kLogTablesHeldOpen);
            tables += files[i].found() ? 1 : 0;
        }
        // The hidden grid is told of its new size once, when the load ends:
        // not once per table, which a window's view would answer every time.
        RedrawGuard quiet(m_dataInput);

        qint64 tablesRead = 0;
        const auto stop = [this] {
            pumpEvents();
            return confirmStop();
        };
        for (auto partBegin = days.begin(); partBegin != days.end();) {
            const int part = partBegin->part;
            const auto partEnd =
                std::find_if(partBegin, days.end(), [part](const DailyLogDay& d) { return d.part != part; });
            int rowBase = 0;
            const int columnBase = m_state.itemCount;
            for (auto d = partBegin; d != partEnd; ++d) {
                const QString table = range.tableName(*d);
                FoundLogTable& file = files[std::size_t(d - days.begin())];
                if (!file.found())
                    continue;
                reportLoading(tablesRead++, tables);
                pumpEvents();
                if (confirmStop()) {
                    m_loadStopped = true;
                    return true;
                }
                at = {table + QStringLiteral(".db"), 0, {}, {}};
                m_controls.setInformation(QStringLiteral("Reading data from ") + table + QStringLiteral(".db ..."));
                // Every day's table is read through one name pointed at it:
                // tables of one layout share one binding and one prepared
                // statement, and the table name never enters the statement.
                const int wanted = std::max(0, range.rowLimit - rowBase);
                const auto read = file.opened ? ReadDailyLogTable(connection, kDailyLogAlias, table, wanted, at, stop,
                                                                  *std::exchange(file.opened, std::nullopt))
                                              : ReadDailyLogTable(connection, kDailyLogAlias, table, wanted, at, stop,
                                                                  file.path);
                if (!read) {
                    m_loadStopped = true;
                    return true;
                }
                if (read->gone) {  // gone since it was counted: a day without a table
                    at.table.clear();
                    continue;
                }
                if (read->empty())
                    return refuseEmptyTable(*read);
                placeLogTable(*read, columnBase, rowBase, range.rowLimit, -1);
                at.table.clear();
            }
            partBegin = partEnd;
        }
        return true;
    } catch (const std::exception& e) {
        noteLoadFault(e, at, QString());
        return false;
    }
}

}  // namespace korvix
