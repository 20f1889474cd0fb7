#include "cpk/workspace/CpkWorkspace.h"

#include "app/Dialogs.h"
#include "app/EventPump.h"
#include "cpk/run/Capability.h"
#include "cpk/run/SpecLimits.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/GridPainting.h"
#include "cpk/grid/NumberText.h"
#include "cpk/workspace/TextFileRun.h"
#include "tsdb/DataError.h"

// The Cpk window's run: the Run button, the stop question, the progress
// and the items computed from the loaded logs.
namespace korvix {

using tsdb::DataError;
using namespace workspace;

CpkWorkspace::RunOutcome CpkWorkspace::OnRunClicked()
{
    if (m_controls.runTag() != QLatin1String("1")) {
        RequestStop();
        // A Stop button that outlived its run (one that ended in an error)
        // turns back into Run.
        if (isIdle())
            restoreRunButton();
        // Save and Adjust come back with the stop request; used before the
        // run has ended, they say that it has not.
        m_controls.setRunEnabled(true);
        m_controls.setSaveEnabled(true);
        m_controls.setAdjustEnabled(true);
        return RunOutcome::NotStarted;
    }
    // A run starts on the station that is connected, not on one half-way,
    // and never under a save, an adjustment or a refresh.
    const ActivityScope running(*this, WorkspaceActivity::Running);
    if (!running)
        return RunOutcome::NotStarted;
    m_state.runCaption = m_controls.runCaption();
    return RunCpk();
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

void CpkWorkspace::forgetEarlierRunsFigures()
{
    m_stationBreakdown.clear();
    m_trend.reset();
}

CpkWorkspace::RunOutcome CpkWorkspace::RunCpk()
{
    CpkWindowState& s = m_state;
    if (m_controls.cpkFromTextFile()) {
        // A text file's run splits nothing by station and is no trend's: no
        // earlier run's figures stay beside its grid.
        const RunOutcome outcome = RunCpkFromTextFile(*this);
        if (outcome != RunOutcome::NotStarted)
            forgetEarlierRunsFigures();
        return outcome;
    }
    if (m_controls.programText().size() < 2)
        return RunOutcome::NotStarted;
    m_runStations.clear();
    forgetEarlierRunsFigures();
    m_loadStopped = false;
    const QStringList chosen = m_controls.runStations();
    bool loaded = false;
    if (chosen.size() > 1) {
        // The shares stay mounted after the run, as drive J: stays connected.
        const auto stations = resolveRunStations(chosen);
        if (!stations)
            return RunOutcome::NotStarted;
        loaded = LoadStationLogs(*stations);
    } else {
        if (!registerStationLogs())
            return RunOutcome::NotStarted;
        loaded = LoadTestLogs();
    }
    if (!loaded) {
        // The label holds the fault's description already, when there is one.
        if (m_loadFault.isEmpty())
            m_controls.setInformation(QStringLiteral("Can't read TP data"));
        showMessage(m_loadFault.isEmpty() ? QStringLiteral("Can't read TP data")
                                          : QStringLiteral("Can't read TP data: ") + m_loadFault,
                    MessageIcon::Error);
        return RunOutcome::ReadFailed;
    }
    if (m_loadStopped) {
        m_controls.setInformation(QString());
        return RunOutcome::Stopped;
    }
    if (s.itemCount == 0) {
        const QString text = QStringLiteral("No Test data, please try again");
        m_controls.setInformation(text);
        if (!m_noDataIsQuiet)
            showMessage(text, MessageIcon::Error);
        return RunOutcome::NoData;
    }

    m_controls.setRunCaption(QStringLiteral("Stop"));
    m_controls.setRunTag(QStringLiteral("2"));
    m_controls.setRunEnabled(true);
    GridModel& grid = m_dataShow;
    RunOutcome outcome = RunOutcome::Completed;
    try {
        // Both boxes are read before the program's loads change the layout,
        // so that a bad one leaves the grid as it matches its layout.
        sampleSizeBox();
        cpkLimit();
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
            if (SpecLimits::bothMissing(limits.Max, limits.Min) || limits.Max == limits.Min) {
                pumpEvents();
                continue;
            }
            const int sampleSize = sampleSizeBox();
            if (s.sampleCount >= sampleSize)
                s.sampleCount = sampleSize;
            const StepConditions conditions = GetStepConditions(s.itemNames[j]);
            s.upperLimit = limits.Max;
            s.lowerLimit = limits.Min;
            s.specCenter = SpecLimits::centreText(s.upperLimit, s.lowerLimit);
            s.statCount = s.sampleCount;
            m_sampleTexts.assign(std::size_t(s.sampleCount) + 1, QString());
            for (int k = 1; k <= s.sampleCount; ++k) {
                const GridModel::Cell& sample = m_dataInput.cell(k, j);
                if (!sample.number && !NumberText::isNumber(sample.text()))
                    throw DataError(QStringLiteral("Type mismatch: \"%1\" is not a number in %2")
                                        .arg(sample.text(), m_logSources.describe(m_dataInput, k, j)));
                s.setSample(k, m_dataInput.numberAt(k, j));
                // A text made from the number is no text read: the result
                // grid writes its own from the number.
                if (!sample.textIsMadeFromNumber())
                    m_sampleTexts[std::size_t(k)] = sample.text();
            }
            ScanSamples(s);
            ComputeCapability();
            // Refused before the column is counted: the columns kept are the
            // ones written.
            RequireFiniteStatistics(s, s.itemNames[j]);
            ++s.resultColumn;
            writeResultColumn(s.itemNames[j], conditions);
            if (!m_runStations.isEmpty())
                m_stationBreakdown.push_back(
                    BreakDownByStation(s, s.itemNames[j], s.resultColumn, j, m_logSources, m_runStations));
            pumpEvents();
        }
        RedrawGuard redraw(grid);
        grid.setCols(s.resultColumn + 1);
        grid.setRows(L + s.sampleCount + 1);
    } catch (const std::exception& e) {
        grid.setRedraw(true);
        m_controls.setProgress(0, 0);
        showRunFault(ErrorDescription(e));
        m_controls.setRunCaption(s.runCaption);
        m_controls.setRunTag(QStringLiteral("1"));
        m_controls.setRunEnabled(true);
        m_controls.setSaveEnabled(true);
        m_controls.setAdjustEnabled(true);
        return RunOutcome::Faulted;
    }
    m_controls.setProgress(0, 0);
    showVerdict();
    restoreRunButton();
    return outcome;
}

void CpkWorkspace::showRunFault(const QString& message)
{
    m_controls.setInformation(message);
    dialogs().message(message, MessageIcon::None, MessageButtons::Ok);
}

}  // namespace korvix
