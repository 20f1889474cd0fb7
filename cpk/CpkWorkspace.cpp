#include "cpk/CpkWorkspace.h"

#include "app/BusyScope.h"
#include "app/Dialogs.h"
#include "app/DriveConnection.h"
#include "app/DriveLinks.h"
#include "app/DsnRegistry.h"
#include "app/EventPump.h"
#include "app/MFunction.h"
#include "app/Settings.h"
#include "app/SharePath.h"
#include "cpk/Capability.h"
#include "cpk/DateText.h"
#include "cpk/GridClipboard.h"
#include "cpk/LimitLookup.h"
#include "cpk/LogSources.h"
#include "cpk/NumberText.h"
#include "cpk/ParameterCacheBuilder.h"
#include "cpk/ProgramCache.h"
#include "cpk/QaDatabase.h"
#include "cpk/TextFileRun.h"
#include "cpk/StationAccess.h"
#include "tsdb/DataError.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QDate>
#include <algorithm>
#include <climits>
#include <stdexcept>

namespace korvix {

using tsdb::Connection;
using tsdb::DataError;
using tsdb::RecordSet;

namespace {

const QString kLocalhost = QStringLiteral("Localhost");
const QString kStar = QStringLiteral("*");
// The name the log tables are read through, one after the other.
const QString kDailyLog = QStringLiteral("DailyLog");

QString describe(const std::exception& e)
{
    if (const auto* data = dynamic_cast<const DataError*>(&e))
        return data->description();
    return QString::fromLocal8Bit(e.what());
}

// Restores the grid's painting on every way out.
class RedrawGuard {
public:
    explicit RedrawGuard(GridModel& grid) : m_grid(grid) { m_grid.setRedraw(false); }
    ~RedrawGuard() { m_grid.setRedraw(true); }

private:
    GridModel& m_grid;
};

void paint(GridModel& grid, int row, int col, std::optional<Rgb> back, std::optional<Rgb> fore)
{
    grid.setRow(row);
    grid.setCol(col);
    if (back)
        grid.setCellBackColor(*back);
    if (fore)
        grid.setCellForeColor(*fore);
}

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

QDate dateOf(const QString& text)
{
    if (const auto date = DateText::parse(text))
        return *date;
    throw DataError(QStringLiteral("Type mismatch: \"%1\" is not a date").arg(text));
}

}  // namespace

CpkWorkspace::CpkWorkspace(CpkControls& controls)
    : m_controls(controls), m_loads(ElectronicLoads::instance())
{
}

CpkWorkspace::~CpkWorkspace() = default;

int CpkWorkspace::sampleSizeBox() const
{
    return NumberText::toInteger(m_controls.sampleSizeText());
}

// ---- opening and stations --------------------------------------------------

void CpkWorkspace::OpenWorkspace()
{
    try {
        m_state.testSystemHome = GetTestSystemHome();
        // "Localhost" first: it stays offered when the station list cannot be read.
        m_controls.setStations({});
        m_controls.setStations(QaDatabase::stationEntries());
        ConnectStation(kLocalhost);
        ListCachedPrograms();
        const QString today = DateText::format(QDate::currentDate());
        m_controls.setDateTexts(today, today);
        m_loads.resetToDefaults();
        m_state.numberFormat = QStringLiteral("0.000");
        m_controls.setSampleSizeText(Settings::get(QStringLiteral("SampleSize"), 30));
        m_controls.setCpkLimitText(Settings::get(QStringLiteral("CpkTarget"), QStringLiteral("1.33")));
        LayOutResultGrid();
    } catch (const std::exception& e) {
        showMessage(describe(e), MessageIcon::Error);
    }
}

namespace {

// Counts an activity of the window for as long as it lives.
class ActivityScope {
public:
    explicit ActivityScope(int& count) : m_count(count) { ++m_count; }
    ~ActivityScope() { --m_count; }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

private:
    int& m_count;
};

QString shareText(const QString& address, const char* share)
{
    return QStringLiteral("//") + address + QLatin1Char('/') + QString::fromLatin1(share);
}

}  // namespace

QString CpkWorkspace::connectDrive(char letter, const SharePath& share, const QString& passwordAddress)
{
    QString passwordFault;
    QString reason;
    {
        const ActivityScope active(m_activity);
        const BusyScope busy;
        struct Connecting {
            bool& flag;
            ~Connecting() { flag = false; }
        } connecting{m_connecting = true};
        m_state.stopRequested = false;
        // A store that cannot be read gives an empty password, as a station
        // without one has; its fault is shown once the mouse works again.
        auto password = [&] {
            try {
                return StationAccess::LookUpStationPassword(passwordAddress);
            } catch (const std::exception& e) {
                passwordFault = describe(e);
                return QString();
            }
        };
        reason = DriveConnection::connect(letter, share, password, DriveConnection::kDeadline,
                                          [this] { return m_state.stopRequested; })
                     .reason;
        m_state.stopRequested = false;
    }
    if (!passwordFault.isEmpty())
        showMessage(passwordFault, MessageIcon::Error);
    return reason;
}

void CpkWorkspace::showStationFolder()
{
    if (m_stationOnJ == kLocalhost)
        m_controls.setStationFolder(QStringLiteral("Localhost: ") + m_state.testSystemHome);
    else
        m_controls.setStationFolder(m_stationOnJ + QStringLiteral(" on J: ") + m_jTarget);
}

QString CpkWorkspace::connectStationShare(char letter, const QString& entry, const char* shareName)
{
    const QString address = QaDatabase::stationAddress(entry);
    QString why;
    const auto share = SharePath::forStation(address, QString::fromLatin1(shareName), &why);
    return share ? connectDrive(letter, *share, address) : why;
}

void CpkWorkspace::ConnectStation(const QString& entry)
{
    // Connecting while another connection, a run or a refresh is under way
    // would change the folders under it.
    if (m_activity > 0 || m_running) {
        m_controls.selectStation(m_stationOnJ);
        return;
    }
    if (entry == kLocalhost) {
        RegisterParadoxDsn(QStringLiteral("KorvixTemp"), tsdb::SystemFolder(m_state.testSystemHome), QString());
        m_stationOnJ = kLocalhost;
        m_jTarget.clear();
        showStationFolder();
        return;
    }
    if (const QString why = connectStationShare('J', entry, StationAccess::kTestSystemShare); !why.isEmpty()) {
        showMessage(QStringLiteral("Can't connect to %1 of station %2: %3")
                        .arg(shareText(QaDatabase::stationAddress(entry), StationAccess::kTestSystemShare), entry, why),
                    MessageIcon::Error);
        m_controls.selectStation(m_stationOnJ);
        return;
    }
    m_stationOnJ = entry;
    m_jTarget = DriveConnection::targetOf('J');
    showStationFolder();
    RegisterParadoxDsn(QStringLiteral("KorvixTemp"), tsdb::SystemFolder(DriveLinks::linkPath('J')), QString());
}

void CpkWorkspace::ConnectQaShare(const QString& entry)
{
    if (entry == kLocalhost || m_activity > 0 || m_running)
        return;
    const QString share = entry + QLatin1Char('/') + QString::fromLatin1(StationAccess::kQaDataShare);
    if (const QString why = connectStationShare('L', entry, StationAccess::kQaDataShare); !why.isEmpty()) {
        showMessage(QStringLiteral("Can't connect to %1: %2").arg(share, why), MessageIcon::Error);
        return;
    }
    m_qaShareFolder = DriveLinks::linkPath('L');
    m_controls.setInformation(QStringLiteral("L: is %1").arg(share));
}

// ---- result grid -----------------------------------------------------------

void CpkWorkspace::LayOutResultGrid()
{
    static const char* const kCaptions[] = {"Cpk", "Ca", "Cp", "Sigma", "Max",
                                            "Min", "Avg", "SL", "USL", "LSL"};
    try {
        m_state.headerSampleRows = sampleSizeBox();
        m_state.lastHeaderRow = m_loads.loadCount + 12;
        GridModel& grid = m_dataShow;
        grid.clear();
        grid.setRows(m_state.headerSampleRows + m_state.lastHeaderRow + 2);
        grid.setCols(10);
        grid.setColWidth(0, kCaptionColumnTwips);
        for (int i = 1; i <= m_state.headerSampleRows; ++i)
            grid.setTextAt(m_state.lastHeaderRow + i, 0, QString::number(i));
        grid.setTextAt(1, 0, QStringLiteral("Vin"));
        grid.setTextAt(2, 0, QStringLiteral("Fin"));
        for (int i = 1; i <= m_loads.loadCount; ++i) {
            grid.setTextAt(i + 2, 0, m_loads.loadNames.at(std::size_t(i)));
            grid.setRow(i + 2);
            grid.setCol(0);
            grid.setCellAlignment(CellAlignment::LeftCenter);
        }
        for (int i = 0; i < 10; ++i)
            grid.setTextAt(m_loads.loadCount + 3 + i, 0, QString::fromLatin1(kCaptions[i]));
    } catch (const std::exception&) {
        // A sample size that is no number or more loads than slots: the
        // captions written so far stay.
    }
}

void CpkWorkspace::ReevaluateColumn()
{
    CpkWindowState& s = m_state;
    const int L = s.lastHeaderRow;
    const int g = m_loads.loadCount;
    if (s.editRow < L - 2)
        return;
    GridModel& grid = m_dataShow;
    try {
        grid.setCol(s.editColumn);
    } catch (const std::exception&) {
        return;
    }
    RedrawGuard redraw(grid);
    try {
        const int col = s.editColumn;
        auto limitText = [&](int row, QString& target) {
            const QString text = grid.textAt(row, col);
            if (text.isEmpty())
                return false;
            target = NumberText::isNumber(text) ? text : kStar;
            return true;
        };
        if (!limitText(L - 1, s.upperLimit) || !limitText(L, s.lowerLimit)
            || !limitText(L - 2, s.specCenter))
            return;
        if (s.upperLimit == kStar && s.lowerLimit == kStar)
            return;
        // Scan into a copy first: a bad sample leaves the column unchanged.
        CpkWindowState scan = s;
        scan.statCount = grid.rows() - (L + 1);
        for (int k = 1; k <= scan.statCount; ++k)
            scan.setSample(k, grid.numberAt(L + k, col));
        ScanSamples(scan);
        korvix::ComputeCapability(scan);
        s = scan;
        if (!(s.sigma > 1e-7))
            return;
        const double limit = NumberText::toNumber(m_controls.cpkLimitText());
        grid.setTextAt(g + 3, col, NumberText::fixed3(s.cpk));
        const bool failed = limit >= s.cpk;
        paint(grid, g + 3, col, failed ? kFailedBack : kPassedBack, failed ? kFailedFore : kPassedFore);
        m_controls.setInformation(failed ? QStringLiteral("Cpk Failed") : QStringLiteral("Cpk OK"));
        grid.setTextAt(g + 4, col, NumberText::fixed3(s.ca));
        grid.setTextAt(g + 5, col, NumberText::fixed3(s.cp));
        grid.setTextAt(g + 6, col, NumberText::fixed3(s.sigma));
        grid.setPlainNumberAt(g + 7, col, s.sampleMax);
        grid.setPlainNumberAt(g + 8, col, s.sampleMin);
        grid.setTextAt(g + 9, col, NumberText::fixed3(s.sampleMean));
    } catch (const std::exception&) {
        // A sample that is no number or more than 100 samples: unchanged.
    }
}

// ---- test logs -------------------------------------------------------------

bool CpkWorkspace::LoadTestLogs()
{
    CpkWindowState& s = m_state;
    s.itemCount = 0;
    s.sampleCount = 0;
    m_logSources.clear();
    m_loadFault.clear();
    // The table and the cell being read, to name them in a fault.
    QString reading, readingItem, readingSerial;
    int readingRecord = 0;
    struct ProgressEnd {
        CpkControls& controls;
        ~ProgressEnd() { controls.setProgress(0, 0); }
    } progressEnd{m_controls};
    Connection connection;
    try {
        connection.open(QStringLiteral("KorvixData"));
        // The source's folder, as its connect string names it, is where the
        // connection finds the tables; a connect string without it is a fault.
        defaultFolder(connection.connectString());
        const QString program = m_controls.programText();
        const QDate first = dateOf(m_controls.fromDateText());
        const QDate last = dateOf(m_controls.toDateText());
        const qint64 days = first.daysTo(last);

        // A run uses at most the sample size of each item's first records,
        // so later records are counted but never read. A sample size that is
        // no whole number ends the run before any sample is used.
        int rowLimit = 0;
        try {
            rowLimit = std::max(0, sampleSizeBox());
        } catch (const std::exception&) {
        }

        const auto tableName = [&](int part, qint64 i) {
            return program + QLatin1Char('_') + first.addDays(i).toString(QStringLiteral("yyyyMMdd"))
                   + QLatin1Char('_') + QString::number(part);
        };
        // Station folders keep their files' original case: the data layer
        // matches a name as it binds it, without listing the folder per day.
        const auto exists = [&](const QString& table) { return connection.hasTable(table); };
        // The bar counts the tables there are, not the days times parts.
        qint64 tables = 0;
        for (int part = 1; part <= 7; ++part) {
            for (qint64 i = 0; i <= days; ++i) {
                pumpEvents();  // years of days take a while to look up
                tables += exists(tableName(part, i)) ? 1 : 0;
            }
        }

        bool firstTable = true;
        qint64 tablesRead = 0;
        for (int part = 1; part <= 7; ++part) {
            int rowBase = 0;
            const int columnBase = s.itemCount;
            for (qint64 i = 0; i <= days; ++i) {
                const QString table = tableName(part, i);
                if (!exists(table))
                    continue;
                reportLoading(tablesRead++, tables);
                pumpEvents();
                if (confirmStop()) {
                    m_loadStopped = true;
                    return true;
                }
                reading = table + QStringLiteral(".db");
                readingRecord = 0;
                readingItem.clear();
                m_controls.setInformation(QStringLiteral("Reading data from ") + table + QStringLiteral(".db ..."));

                // Every day's table is read through one name pointed at it:
                // tables of one layout share one binding and one prepared
                // statement, and the table name never enters the statement.
                // Only the records a run can use are read; the table's
                // record count comes from its header, read on pointing.
                const int wanted = std::max(0, rowLimit - rowBase);
                if (!connection.pointAlias(kDailyLog, table))
                    throw DataError(QStringLiteral("The table %1 does not exist").arg(table));
                RecordSet rs;
                rs.open(QStringLiteral("SELECT * FROM %1 LIMIT ?").arg(kDailyLog), connection,
                        tsdb::CursorType::Static, tsdb::LockType::ReadOnly, {wanted});
                const auto info = connection.tableInfo(kDailyLog);
                if (!info)
                    throw DataError(QStringLiteral("The table %1 does not exist").arg(table));
                const qint64 records = qint64(info->recordCount);
                const int fields = rs.fieldCount();
                if (fields < 1 || records < 1) {
                    m_loadFault = reading + (fields < 1 ? QStringLiteral(" has no columns") : QStringLiteral(" has no records"));
                    m_controls.setInformation(m_loadFault);
                    return false;
                }
                if (records > INT_MAX - rowBase)
                    throw DataError(QStringLiteral("%1 holds too many records").arg(table));

                const int loaded = std::min(wanted, rs.recordCount());
                GridModel& grid = m_dataInput;
                if (firstTable) {
                    grid.clear();
                    grid.setCols(fields + 1);
                    grid.setRows(loaded + 1);
                    firstTable = false;
                } else {
                    grid.setCols(std::max(grid.cols(), columnBase + fields + 1));
                    grid.setRows(std::max(grid.rows(), std::min(rowBase, rowLimit) + loaded + 1));
                }
                QStringList names;
                for (int c = 1; c <= fields; ++c) {
                    names << rs.fieldName(c - 1);
                    grid.setTextAt(0, columnBase + c, names.back());
                }
                const int serialField = LogSources::serialColumnOf(names);
                for (int r = 1; r <= loaded && !rs.eof(); ++r) {
                    pumpEvents();
                    if (confirmStop()) {
                        m_loadStopped = true;
                        return true;
                    }
                    readingRecord = r;
                    readingSerial.clear();
                    for (int c = 1; c <= fields; ++c) {
                        readingItem = names[c - 1];
                        // The number beside its text: the run reads it
                        // without reading the text again.
                        const tsdb::FieldValue value = rs.field(c - 1);
                        const QString text = value.toTextOrEmpty();
                        if (const auto number = value.storedNumber())
                            grid.setTextAt(rowBase + r, columnBase + c, text, *number);
                        else
                            grid.setTextAt(rowBase + r, columnBase + c, text);
                        if (c - 1 == serialField)
                            readingSerial = text;
                    }
                    rs.moveNext();
                }
                m_logSources.add(reading, columnBase + 1, fields, rowBase + 1, loaded,
                                 serialField < 0 ? -1 : columnBase + serialField + 1);
                reading.clear();
                s.itemCount = columnBase + fields;
                rowBase += int(records);
                s.sampleCount = rowBase;
                // Nothing of a table outlives its pass but the samples
                // copied: the next table takes the binding's place.
                rs.close();
            }
        }
        return true;
    } catch (const std::exception& e) {
        m_loadFault = describe(e);
        // Name the table (unless the fault names its file already) and the cell.
        if (!reading.isEmpty() && (readingRecord > 0 || !m_loadFault.contains(reading)))
            m_loadFault = LogSources::describe(reading, readingRecord, readingSerial, readingItem)
                          + QStringLiteral(": ") + m_loadFault;
        m_controls.setInformation(m_loadFault);
        return false;
    }
}

// ---- limits ----------------------------------------------------------------

void CpkWorkspace::LoadParameterCache()
{
    m_controls.setInformation(QStringLiteral("Reading data from database..."));
    ParameterCacheBuilder builder(m_state, m_loads);
    m_state.cachedRows = 0;
    try {
        Connection qa;
        QaDatabase::open(qa);
        const QStringList columns = QaDatabase::columnsOf(qa, QString::fromLatin1(QaDatabase::kCacheTable));
        if (columns.size() < 8)
            return;  // nothing cached yet: every item has no limits
        // Program names are compared ignoring case, as the logs' file names are.
        const QString program = ProgramCache::CachedSpelling(qa, m_controls.programText());
        // The cache relies on the rows of a program grouped by step in
        // ascending order; within a step they keep the order they were copied.
        RecordSet rs;
        rs.open(QStringLiteral("SELECT * FROM TPInformation WHERE TPName = ? ORDER BY %1, rowid")
                    .arg(tsdb::quoteIdentifier(columns[0])),
                qa, tsdb::CursorType::Static, tsdb::LockType::ReadOnly, {program});
        auto rowOf = [&rs] {
            ParameterRow row;
            using namespace tsdb::DataValueColumns;
            row.StepIndex = rs.field(kStep).toInt();
            row.ParameterName = rs.field(kParameterName).toTextOrEmpty();
            row.LoadNo = rs.field(kLoadNo).isNull() ? 0 : rs.field(kLoadNo).toInt();
            row.Value = rs.field(kValue).toTextOrEmpty();
            return row;
        };
        const int count = rs.recordCount();
        m_state.cachedRows = count;
        if (count > 0) {
            for (int i = 0; i < count && !rs.eof(); ++i) {
                pumpEvents();
                builder.addRow(rowOf(), rs.field(tsdb::DataValueColumns::kValue).isNull());
                rs.moveNext();
            }
            builder.finish();
        }
        rs.close();

        const QString name = tsdb::quoteIdentifier(columns[4]);
        rs.open(QStringLiteral("SELECT * FROM TPInformation WHERE TPName = ? AND (%1 LIKE 'IR%' OR %1 "
                               "LIKE 'Vin%' OR %1 LIKE 'Fin%' OR %1 LIKE 'Fac%') ORDER BY rowid")
                    .arg(name),
                qa, tsdb::CursorType::Static, tsdb::LockType::ReadOnly, {program});
        const int conditions = rs.recordCount();
        for (int i = 0; i < conditions && !rs.eof(); ++i) {
            builder.addConditionRow(rowOf());
            rs.moveNext();
        }
    } catch (const std::exception& e) {
        // What was cached so far stays; the run goes on with it.
        dialogs().message(describe(e), MessageIcon::None, MessageButtons::Ok);
    }
}

LimitPair CpkWorkspace::LookUpLimits(const QString& itemName) const
{
    return korvix::LookUpLimits(m_state, itemName);
}

StepConditions CpkWorkspace::GetStepConditions(const QString& itemName) const
{
    return korvix::GetStepConditions(m_state, m_loads, itemName);
}

void CpkWorkspace::ComputeCapability()
{
    korvix::ComputeCapability(m_state);
}

// ---- the run ---------------------------------------------------------------

CpkWorkspace::RunOutcome CpkWorkspace::OnRunClicked()
{
    if (m_controls.runTag() != QLatin1String("1")) {
        m_state.stopRequested = true;
    } else if (m_connecting) {
        // A run starts on the station that is connected, not on one half-way.
        return RunOutcome::NotStarted;
    } else {
        m_state.runCaption = m_controls.runCaption();
        m_controls.setRunEnabled(false);
        m_controls.setSaveEnabled(false);
        m_controls.setAdjustEnabled(false);
        m_state.stopRequested = false;
        m_running = true;
        RunOutcome outcome = RunOutcome::Faulted;
        try {
            outcome = RunCpk();
        } catch (...) {
            m_running = false;
            throw;
        }
        m_running = false;
        m_controls.setRunEnabled(true);
        m_controls.setSaveEnabled(true);
        m_controls.setAdjustEnabled(true);
        return outcome;
    }
    m_controls.setRunEnabled(true);
    m_controls.setSaveEnabled(true);
    m_controls.setAdjustEnabled(true);
    return RunOutcome::NotStarted;
}

bool CpkWorkspace::confirmStop()
{
    if (!m_state.stopRequested)
        return false;
    if (dialogs().message(QStringLiteral("Are you sure to stop calc."), MessageIcon::Question, MessageButtons::YesNo)
        == MessageAnswer::Yes)
        return true;
    m_state.stopRequested = false;
    return false;
}

void CpkWorkspace::reportLoading(qint64 done, qint64 total)
{
    if (total > 0)
        m_controls.setProgress(int(kLoadingShare * done / total), kProgressScale);
}

void CpkWorkspace::reportComputing(int done, int total)
{
    if (total > 0)
        m_controls.setProgress(kLoadingShare + int(qint64(kProgressScale - kLoadingShare) * done / total),
                               kProgressScale);
}

void CpkWorkspace::restoreRunButton()
{
    m_controls.setRunCaption(m_state.runCaption);
    m_controls.setRunEnabled(true);
    m_controls.setRunTag(QStringLiteral("1"));
    m_controls.setSaveEnabled(true);
}

// KorvixData at the chosen station's log folder: the local home's, or
// drive J:'s when it holds the chosen station's share.
bool CpkWorkspace::registerStationLogs()
{
    const QString station = m_controls.stationText();
    if (station == kLocalhost)
        return RegisterParadoxDsn(QStringLiteral("KorvixData"), tsdb::LogFolder(m_state.testSystemHome), QString());
    if (m_stationOnJ != station || m_jTarget.isEmpty() || DriveConnection::targetOf('J') != m_jTarget) {
        showMessage(QStringLiteral("Drive J: does not hold the test system of station %1; choose the station "
                                   "under Computer to connect it")
                        .arg(station),
                    MessageIcon::Error);
        return false;
    }
    return RegisterParadoxDsn(QStringLiteral("KorvixData"), tsdb::LogFolder(DriveLinks::linkPath('J')), QString());
}

CpkWorkspace::RunOutcome CpkWorkspace::RunCpk()
{
    CpkWindowState& s = m_state;
    if (m_controls.cpkFromTextFile())
        return RunCpkFromTextFile(*this);
    if (m_controls.programText().size() < 2)
        return RunOutcome::NotStarted;
    if (!registerStationLogs())
        return RunOutcome::NotStarted;
    m_loadStopped = false;
    if (!LoadTestLogs()) {
        showMessage(m_loadFault.isEmpty() ? QStringLiteral("Can't read TP data")
                                          : QStringLiteral("Can't read TP data: ") + m_loadFault,
                    MessageIcon::Error);
        return RunOutcome::ReadFailed;
    }
    if (m_loadStopped)
        return RunOutcome::Stopped;
    if (s.itemCount == 0) {
        showMessage(QStringLiteral("No Test data, please try again"), MessageIcon::Error);
        return RunOutcome::NoData;
    }

    m_controls.setRunCaption(QStringLiteral("Stop"));
    m_controls.setRunTag(QStringLiteral("2"));
    m_controls.setRunEnabled(true);
    GridModel& grid = m_dataShow;
    RunOutcome outcome = RunOutcome::Completed;
    try {
        LoadParameterCache();
        if (s.cachedRows == 0) {
            // Without cached rows no item has limits: an empty grid is no "Cpk OK".
            const QString text = QStringLiteral("The program cache holds no rows of the test program %1; "
                                                "add it with Update TP first")
                                     .arg(m_controls.programText());
            grid.clear();
            LayOutResultGrid();
            m_controls.setInformation(text);
            showMessage(text, MessageIcon::Error);
            m_controls.setProgress(0, 0);
            restoreRunButton();
            return RunOutcome::NotCached;
        }
        grid.clear();
        LayOutResultGrid();
        const int g = m_loads.loadCount;
        const int L = s.lastHeaderRow;
        {
            RedrawGuard redraw(grid);
            grid.setCols(s.itemCount + 10);
            grid.setRows(sampleSizeBox() + L + 2);
            colourItemColumns();
        }
        s.itemNames.assign(1, QString());
        for (int c = 1; c <= s.itemCount; ++c)
            s.itemNames.push_back(m_dataInput.textAt(0, c));
        s.resultColumn = 0;
        m_controls.setInformation(QStringLiteral("Cpk OK"));

        for (int j = 1; j <= s.itemCount; ++j) {
            reportComputing(j - 1, s.itemCount);
            if (confirmStop()) {
                outcome = RunOutcome::Stopped;
                break;
            }
            const LimitPair limits = LookUpLimits(s.itemNames[j]);
            if ((limits.Max == kStar && limits.Min == kStar) || limits.Max == limits.Min) {
                pumpEvents();
                continue;
            }
            const int sampleSize = sampleSizeBox();
            if (s.sampleCount >= sampleSize)
                s.sampleCount = sampleSize;
            const StepConditions conditions = GetStepConditions(s.itemNames[j]);
            s.upperLimit = limits.Max;
            s.lowerLimit = limits.Min;
            s.specCenter = NumberText::isNumber(s.upperLimit) && NumberText::isNumber(s.lowerLimit)
                               ? NumberText::plain((NumberText::toNumber(s.upperLimit)
                                                    + NumberText::toNumber(s.lowerLimit)) / 2)
                               : kStar;
            s.statCount = s.sampleCount;
            for (int k = 1; k <= s.sampleCount; ++k) {
                const GridModel::Cell& sample = m_dataInput.cell(k, j);
                if (!sample.number && !NumberText::isNumber(sample.text))
                    throw DataError(QStringLiteral("Type mismatch: \"%1\" is not a number in %2")
                                        .arg(sample.text, m_logSources.describe(m_dataInput, k, j)));
                s.setSample(k, m_dataInput.numberAt(k, j));
            }
            ScanSamples(s);
            ++s.resultColumn;
            ComputeCapability();
            writeResultColumn(s.itemNames[j], conditions);
            pumpEvents();
        }
        RedrawGuard redraw(grid);
        grid.setCols(s.resultColumn + 1);
        grid.setRows(L + s.sampleCount + 1);
    } catch (const std::exception& e) {
        grid.setRedraw(true);
        m_controls.setProgress(0, 0);
        dialogs().message(describe(e), MessageIcon::None, MessageButtons::Ok);
        m_controls.setRunCaption(s.runCaption);
        m_controls.setRunTag(QStringLiteral("1"));
        m_controls.setRunEnabled(true);
        m_controls.setSaveEnabled(true);
        m_controls.setAdjustEnabled(true);
        return RunOutcome::Faulted;
    }
    m_controls.setProgress(0, 0);
    restoreRunButton();
    return outcome;
}

void CpkWorkspace::colourItemColumns()
{
    GridModel& grid = m_dataShow;
    const int g = m_loads.loadCount;
    RedrawGuard redraw(grid);
    for (int c = 1; c < grid.cols(); ++c) {
        for (int r = 1; r <= g + 2; ++r)
            paint(grid, r, c, kConditionBack, std::nullopt);
        for (int r = g + 3; r <= m_state.lastHeaderRow; ++r)
            paint(grid, r, c, std::nullopt, kResultFore);
    }
}

void CpkWorkspace::writeResultColumn(const QString& itemName, const StepConditions& conditions)
{
    CpkWindowState& s = m_state;
    const int g = m_loads.loadCount;
    const int L = s.lastHeaderRow;
    const int col = s.resultColumn;
    GridModel& grid = m_dataShow;
    RedrawGuard redraw(grid);
    grid.setTextAt(0, col, itemName);
    grid.setTextAt(g + 3, col, NumberText::fixed3(s.cpk));
    if (NumberText::toNumber(m_controls.cpkLimitText()) >= s.cpk) {
        paint(grid, g + 3, col, kFailedBack, kFailedFore);
        m_controls.setInformation(QStringLiteral("Cpk Failed"));
    }
    grid.setTextAt(g + 4, col, NumberText::fixed3(s.ca));
    grid.setTextAt(g + 5, col, NumberText::fixed3(s.cp));
    grid.setTextAt(g + 6, col, NumberText::fixed3(s.sigma));
    grid.setPlainNumberAt(g + 7, col, s.sampleMax);
    grid.setPlainNumberAt(g + 8, col, s.sampleMin);
    grid.setTextAt(g + 9, col, NumberText::fixed3(s.sampleMean));
    grid.setTextAt(g + 10, col, s.specCenter == kStar ? kStar
                                                      : NumberText::fixed3(NumberText::toNumber(s.specCenter)));
    grid.setTextAt(g + 11, col, s.upperLimit);
    grid.setTextAt(L, col, s.lowerLimit);
    for (int k = 1; k <= s.statCount; ++k)
        grid.setPlainNumberAt(L + k, col, s.sampleValues[std::size_t(k)]);
    grid.setTextAt(1, col, conditions.Vin);
    grid.setTextAt(2, col, conditions.Fin);
    for (int i = 1; i <= g; ++i)
        grid.setTextAt(i + 2, col, conditions.LoadSetting.at(std::size_t(i)));
}

void CpkWorkspace::SetCopy()
{
    ClearClipboard();
    try {
        PutOnClipboard(GridBlockText(m_dataShow, SetCopyBlock(m_dataShow, m_mouseDown, m_mouseUp)));
    } catch (const std::exception&) {
        // A block past the grid's end copies nothing.
    }
}

// ---- program cache ---------------------------------------------------------

void CpkWorkspace::ListCachedPrograms()
{
    m_controls.clearPrograms();
    try {
        const QStringList names = ProgramCache::ListCachedPrograms();
        for (const QString& name : names)
            m_controls.addProgram(name);
        if (!names.isEmpty())
            m_controls.selectFirstProgram();
    } catch (const std::exception&) {
        // The program box stays as far as it was filled.
    }
}

void CpkWorkspace::GetTestPrograms(tsdb::ProgramList& list1)
{
    const auto answer = dialogs().inputBox(QStringLiteral("Please input the computer name"),
                                           QString::fromLatin1(kApplicationTitle), QString());
    if (!answer || answer->isEmpty())
        return;
    if (!SharePath::looksLikeSharePath(*answer)) {
        m_programSource = ProgramSource::Local;
        tsdb::ListTestPrograms(m_state.testSystemHome, list1);
        return;
    }
    if (m_activity > 0 || m_running)
        return;
    QString why;
    const auto share = SharePath::parse(*answer, &why);
    // A station registered under the typed address has its password used,
    // as its share connection would carry it; any other share gets none.
    if (share)
        why = connectDrive('M', *share, share->address());
    if (!why.isEmpty()) {
        showMessage(QStringLiteral("Can't connect to ") + *answer + QStringLiteral(": ") + why, MessageIcon::Error);
        return;
    }
    m_programSource = ProgramSource::Remote;
    m_mTarget = DriveConnection::targetOf('M');
    tsdb::ListTestPrograms(DriveLinks::linkPath('M'), list1);
}

void CpkWorkspace::DeleteCachedPrograms(const QStringList& chosen)
{
    if (chosen.isEmpty())
        return;
    try {
        ProgramCache::Delete(chosen);
    } catch (const std::exception& e) {
        showMessage(describe(e), MessageIcon::Error);
    }
}

void CpkWorkspace::UpdateCachedPrograms(const QStringList& chosen)
{
    if (chosen.isEmpty())
        return;
    SetBusy(true);
    RefreshProgramCache(chosen);
}

void CpkWorkspace::RefreshProgramCache(const QStringList& chosen)
{
    if (chosen.isEmpty())
        return;
    // The busy state ends with the refresh, however it ends.
    struct BusyOff {
        CpkWorkspace* self;
        ~BusyOff()
        {
            self->m_controls.setProgress(0, 0);
            self->SetBusy(false);
        }
    } busyOff{this};
    const ActivityScope active(m_activity);
    try {
        QString root = m_state.testSystemHome;
        if (m_programSource == ProgramSource::Remote) {
            if (m_mTarget.isEmpty())
                throw DataError(QStringLiteral("No station share is connected; list the programs with Get TP first"));
            // Another window may have given M: to another share since Get TP.
            if (DriveConnection::targetOf('M') != m_mTarget)
                throw DataError(QStringLiteral("Drive M: no longer holds the share Get TP listed; list the "
                                               "programs with Get TP again"));
            root = DriveLinks::linkPath('M');
        }
        ProgramCache::Hooks hooks;
        hooks.stopRequested = [this] {
            if (!m_state.stopRequested)
                return false;
            m_state.stopRequested = false;
            return true;
        };
        hooks.programDone = [this](const QString& program) { m_controls.addProgram(program); };
        hooks.progress = [this](int done, int total) { m_controls.setProgress(done, total); };
        ProgramCache::Refresh(root, chosen, hooks);
    } catch (const std::exception& e) {
        showMessage(describe(e), MessageIcon::Error);
    }
}

void CpkWorkspace::SetBusy(bool on)
{
    try {
        if (on) {
            if (!m_busy)
                m_busy = std::make_unique<BusyScope>();
        } else {
            m_busy.reset();
        }
    } catch (...) {
        // The busy state is a convenience; failing to show it changes nothing.
    }
}

}  // namespace korvix
