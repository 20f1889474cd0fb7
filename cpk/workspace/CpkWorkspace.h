#pragma once

#include "cpk/workspace/CpkControls.h"
#include "cpk/workspace/CpkVerdict.h"
#include "cpk/run/CpkWindowState.h"
#include "cpk/run/ElectronicLoads.h"
#include "cpk/grid/GridModel.h"
#include "cpk/run/LimitPair.h"
#include "cpk/run/LogSources.h"
#include "cpk/run/StepConditions.h"
#include "cpk/workspace/StationBreakdown.h"
#include "cpk/workspace/TrendRun.h"
#include "cpk/workspace/WorkspaceActivity.h"

#include <QPoint>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace korvix {

class BusyScope;
class CachedProgramRows;
class ParameterCacheBuilder;
struct DailyLogTable;
struct LogReadPosition;
struct LogRunRange;

// At most this many stations' logs are read at once unless the setting
// StationReaders says otherwise.
inline constexpr int kMaxStationReaders = 8;
// The workers reading the logs of `stations` stations: the setting
// StationReaders when it is a whole number of at least 1, else the number
// of stations up to kMaxStationReaders; never more than the stations.
int StationReaderCount(int stations);
class SharePath;
namespace tsdb {
class ProgramList;
}

// The Cpk window without its widgets: its state, its two grids (DataShow,
// the result grid; DataInput, the loaded logs, never shown) and its
// routines. The controls are reached through CpkControls; messages go
// through the dialog seam.
class CpkWorkspace {
public:
    static constexpr Rgb kConditionBack{250, 250, 200};
    static constexpr Rgb kResultFore{0, 0, 255};
    static constexpr Rgb kFailedBack{0, 0, 255};
    static constexpr Rgb kFailedFore{255, 255, 0};
    static constexpr Rgb kPassedBack{255, 255, 255};
    static constexpr Rgb kPassedFore{0, 0, 0};
    static constexpr Rgb kAdjustedBack{255, 255, 0};  // a sample the adjustment changed
    static constexpr Rgb kEditedBack{255, 204, 153};  // a sample changed by hand
    static constexpr int kCaptionColumnTwips = 600;
    // The "Computer" box's entry for this computer's own test system.
    static inline const QString kLocalhost = QStringLiteral("Localhost");

    enum class RunOutcome {
        NotStarted,   // text-file mode, no program, no log source, another station
        ReadFailed,   // "Can't read TP data"
        NoData,       // "No Test data, please try again"
        NotCached,    // the program has no rows in the program cache; said so
        Completed,
        Stopped,      // the user answered Yes to the stop question
        Faulted,      // a fault ended the run; its description was shown
    };
    enum class ProgramSource { Local, Remote };

    explicit CpkWorkspace(CpkControls& controls);
    ~CpkWorkspace();
    CpkWorkspace(const CpkWorkspace&) = delete;
    CpkWorkspace& operator=(const CpkWorkspace&) = delete;

    CpkWindowState& state() { return m_state; }
    const CpkWindowState& state() const { return m_state; }
    ElectronicLoads& loads() { return m_loads; }
    GridModel& dataShow() { return m_dataShow; }
    const GridModel& dataShow() const { return m_dataShow; }
    GridModel& dataInput() { return m_dataInput; }

    // What the window does when it opens, without the station boxes: reads
    // the home, sets the loads and the number format, fills the program box
    // from the cache and lays out the empty grid. Errors are shown (error
    // icon) and end the opening there.
    void OpenWorkspace();
    // What a run of a Cpk text file needs of the opening, and nothing of
    // the QA database or the test system: the loads, the number format, the
    // two settings and the empty grid.
    void OpenWithoutStations();
    // [Combo3]: "Localhost" points KorvixTemp at the local system folder;
    // another station's test-system share becomes drive "J:" and KorvixTemp
    // points at its system folder. A failure is shown and changes nothing.
    void ConnectStation(const QString& entry);
    // [Combo2]: the station's QA data share becomes drive "L:".
    void ConnectQaShare(const QString& entry);
    // The station whose share drive "J:" holds ("Localhost" when none).
    QString connectedStation() const { return m_stationOnJ; }
    // Drive "L:" when ConnectQaShare connected it, else empty.
    QString qaShareFolder() const { return m_qaShareFolder; }

    void LayOutResultGrid();
    void ReevaluateColumn();

    // The floating editor opened over (row, col): the cell as it was is kept.
    void BeginCellEdit(int row, int col);
    // The editor closed. `keep` false (Esc) gives the cell back what it held
    // before; a sample that was changed is marked as edited by hand. Then
    // the column is re-evaluated.
    void EndCellEdit(bool keep);

    // Columns written since the grid was last laid out.
    bool hasComputedColumns() const { return m_state.resultColumn > 0; }
    // Every computed column judged against the Cpk limit box (None when the
    // box is no number or no column was computed).
    CpkVerdict gridVerdict() const;
    // The Information label after a run, a re-evaluation or an adjustment:
    // the grid's verdict, or `whenNone` when no column was computed.
    void showVerdict(const QString& whenNone = QStringLiteral("No item was computed"));

    bool LoadTestLogs();
    // Where DataInput's cells came from, and from which station.
    const LogSources& logSources() const { return m_logSources; }
    // The stations the last run read, in the order chosen (a station that
    // could not be reached included); empty for a run of one station.
    const QStringList& runStations() const { return m_runStations; }
    // After a run over several stations: each computed item's figures per
    // station beside the combined ones, in the order of the result columns
    // (what the screening table and an item's report show beside the grid's
    // figures); empty after a run of one station.
    const std::vector<ItemByStation>& stationBreakdown() const { return m_stationBreakdown; }
    // The trend whose last period's run the grid shows; none after any other run.
    const std::optional<CpkTrend>& trend() const { return m_trend; }
    void setTrend(CpkTrend trend) { m_trend = std::move(trend); }
    void LoadParameterCache();
    // What a run with limits of its own needs of the program: the loads and
    // the conditions of `steps` (GetStepConditions of items of other steps
    // gives the start values). Its messages and faults are those of
    // LoadParameterCache; the limits are not read.
    void LoadConditionsOfSteps(const std::set<int>& steps);
    LimitPair LookUpLimits(const QString& itemName) const;
    StepConditions GetStepConditions(const QString& itemName) const;
    void ComputeCapability();
    RunOutcome RunCpk();
    // A run of a trend's period: logs missing for it are no message.
    void setNoDataIsQuiet(bool quiet) { m_noDataIsQuiet = quiet; }

    // The Run button's click: starts a run (Tag "1") or asks it to stop.
    RunOutcome OnRunClicked();
    // Esc and Stop: a stop request for the run, connection or refresh under
    // way; when nothing looks at it, it is not kept for the next job.
    void RequestStop();

    // The window's one activity. A scope begins `activity` when the window is
    // idle and returns to idle however it is left, setting the Run, Save and
    // Adjust buttons on both ways; begun while another activity goes on, it
    // does nothing and tests false.
    class ActivityScope {
    public:
        ActivityScope(CpkWorkspace& workspace, WorkspaceActivity activity);
        ~ActivityScope();
        ActivityScope(const ActivityScope&) = delete;
        ActivityScope& operator=(const ActivityScope&) = delete;
        explicit operator bool() const { return m_began; }

    private:
        CpkWorkspace& m_workspace;
        bool m_began;
    };
    WorkspaceActivity activity() const { return m_activity; }
    bool isIdle() const { return m_activity == WorkspaceActivity::Idle; }
    // From the Run click until the run has ended, loading included.
    bool isRunning() const { return m_activity == WorkspaceActivity::Running; }

    // The progress bar's scale during a run: loading the tables takes the
    // first kLoadingShare of it, computing the items the rest.
    static constexpr int kProgressScale = 1000;
    static constexpr int kLoadingShare = 800;

    void ListCachedPrograms();
    // Get TP: lists a station's programs into `list1`.
    void GetTestPrograms(tsdb::ProgramList& list1);
    // Del TP and Update TP over the chosen programs (List2).
    void DeleteCachedPrograms(const QStringList& chosen);
    void UpdateCachedPrograms(const QStringList& chosen);
    void RefreshProgramCache(const QStringList& chosen);
    // The mouse hook and wait cursor of a cache refresh.
    void SetBusy(bool on);
    bool isBusy() const { return m_activity == WorkspaceActivity::RefreshingCache; }
    // A share connection is waiting for its station.
    bool isConnecting() const { return m_activity == WorkspaceActivity::Connecting; }
    ProgramSource programSource() const { return m_programSource; }
    void setProgramSource(ProgramSource source) { m_programSource = source; }

    // SetCopy: the block between the grid's last mouse-down and mouse-up
    // positions on the clipboard, tab-separated; a block past the grid's
    // end leaves the clipboard empty.
    void SetCopy();
    // Positions in twips relative to the grid, kept for SetCopy.
    void setMouseDown(QPoint twips) { m_mouseDown = twips; }
    void setMouseUp(QPoint twips) { m_mouseUp = twips; }

    // ---- what the log run and the text-file run share
    CpkControls& controls() { return m_controls; }
    int sampleSizeBox() const;  // the box read as an integer; throws naming the box
    double cpkLimit() const;    // the Cpk Limit box as a number; throws naming the box
    // Item columns 1 .. cols-1 before the first item: condition rows on
    // their background, statistic rows in their text colour.
    void colourItemColumns();
    void writeStatisticRows(int col);
    void writeCpkCell(int col);
    // After column `col` of the result grid was re-evaluated: its figures
    // per station from the samples it holds now.
    void refreshStationBreakdown(int col);
    // Column resultColumn from the window state: name, conditions,
    // statistics with the verdict, limits and statCount samples.
    void writeResultColumn(const QString& itemName, const StepConditions& conditions);
    // Asks the stop question when a stop was requested; true when the user
    // answered Yes. No forgets the request.
    bool confirmStop();
    void reportLoading(qint64 done, qint64 total);
    void reportComputing(int done, int total);

private:
    void restoreRunButton();
    // What a run sets beside its grid (the split by station, the trend).
    void forgetEarlierRunsFigures();
    // A run's end by a fault: its message on the label and in a plain box.
    void showRunFault(const QString& message);
    // The Run, Save and Adjust buttons as the activity allows them.
    void showActivity();

    // Connects `letter` to `share` with the window kept responsive and a
    // busy cursor; Esc gives up. The password of `passwordAddress` is
    // looked up only when the share has to be mounted. The reason on
    // failure, else empty.
    QString connectDrive(char letter, const SharePath& share, const QString& passwordAddress);
    // The station's share `shareName` as `letter`; the reason on failure.
    QString connectStationShare(char letter, const QString& entry, const char* shareName);
    bool registerStationLogs();

    // A station of a run over several: its log folder, empty when it could
    // not be reached.
    struct RunStation {
        QString entry;
        QString logFolder;
    };
    // Mounts each station's test-system share and finds its log folder;
    // stations that cannot be reached are named, and the run goes on
    // without them only when the user agrees. nullopt: it does not go on.
    std::optional<std::vector<RunStation>> resolveRunStations(const QStringList& entries);
    // `faults` named; true when the run goes on with the `reachable` others.
    bool goOnWithout(const QStringList& faults, int reachable);
    // LoadTestLogs over several stations, read in parallel.
    bool LoadStationLogs(const std::vector<RunStation>& stations);
    // What both loadings share.
    struct ProgressEnd {  // hides the bar however a loading ends
        CpkControls& controls;
        ~ProgressEnd() { controls.setProgress(0, 0); }
    };
    LogRunRange logRunRange() const;
    void beginLoading();
    // Lays a table into DataInput at (rowBase, columnBase) as far as the
    // sample size allows, counts its records into rowBase.
    void placeLogTable(const DailyLogTable& table, int columnBase, int& rowBase, int rowLimit, int station);
    void noteLoadFault(const std::exception& e, const LogReadPosition& at, const QString& where);
    // What both program reads share: `read` into emptied caches, a fault shown.
    void readCachedProgram(const std::function<void(CachedProgramRows&, ParameterCacheBuilder&)>& read);
    // The program's every row and its condition rows into the caches.
    void readWhole(CachedProgramRows& program, ParameterCacheBuilder& builder);
    bool refuseEmptyTable(const DailyLogTable& table);
    void showStationFolder();

    CpkControls& m_controls;
    CpkWindowState m_state;
    ElectronicLoads& m_loads;
    GridModel m_dataShow{2, 2, 1, 1};
    GridModel m_dataInput{2, 2, 1, 1};
    LogSources m_logSources;  // where DataInput's cells came from
    // The texts of the samples of the item being written (1..statCount), as
    // DataInput holds them: a sample's text is written once, not again
    // from its number.
    std::vector<QString> m_sampleTexts;
    QString m_loadFault;      // why the last LoadTestLogs returned false, naming the table
    std::unique_ptr<BusyScope> m_busy;
    WorkspaceActivity m_activity = WorkspaceActivity::Idle;
    ProgramSource m_programSource = ProgramSource::Remote;
    QPoint m_mouseDown, m_mouseUp;
    std::optional<GridModel::Cell> m_cellBeforeEdit;  // of (editRow, editColumn) while the editor is open
    bool m_loadStopped = false;  // the user stopped the run while the logs loaded
    bool m_firstTablePlaced = false;
    bool m_noDataIsQuiet = false;
    QStringList m_runStations;
    std::vector<ItemByStation> m_stationBreakdown;
    std::optional<CpkTrend> m_trend;
    QString m_stationOnJ = kLocalhost;
    QString m_jTarget;        // the folder "J:" pointed at when m_stationOnJ was connected
    QString m_mTarget;        // the folder "M:" pointed at when Get TP listed it
    QString m_qaShareFolder;
};

}  // namespace korvix
