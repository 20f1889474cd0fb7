#include "cpk/workspace/CpkWorkspace.h"

#include "cpk/run/Capability.h"
#include "cpk/run/SpecLimits.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/GridPainting.h"
#include "app/DesktopServices.h"
#include "cpk/grid/GridClipboard.h"
#include "cpk/grid/NumberText.h"

// The Cpk window's result grid: its layout, a column written from a run
// or re-evaluated after an edit, and its copy.
namespace korvix {

using namespace workspace;

namespace {

// What a re-evaluation of a column computes into the state.
struct SampleStatistics {
    int statCount = 0;
    std::array<double, CpkWindowState::kMaxSamples + 1> sampleValues{};
    double sampleMean = 0, sampleMax = 0, sampleMin = 0;
    double sigma = 0, ca = 0, cp = 0, cpk = 0;

    static SampleStatistics of(const CpkWindowState& s)
    {
        return {s.statCount, s.sampleValues, s.sampleMean, s.sampleMax, s.sampleMin, s.sigma, s.ca, s.cp, s.cpk};
    }
    void restore(CpkWindowState& s) const
    {
        s.statCount = statCount;
        s.sampleValues = sampleValues;
        s.sampleMean = sampleMean;
        s.sampleMax = sampleMax;
        s.sampleMin = sampleMin;
        s.sigma = sigma;
        s.ca = ca;
        s.cp = cp;
        s.cpk = cpk;
    }
};

}  // namespace

void CpkWorkspace::LayOutResultGrid()
{
    static const char* const kCaptions[] = {"Cpk", "Ca", "Cp", "Sigma", "Max",
                                            "Min", "Avg", "SL", "USL", "LSL"};
    try {
        m_state.headerSampleRows = sampleSizeBox();
        m_state.lastHeaderRow = m_loads.loadCount + 12;
        // An empty grid holds no computed column, whatever ran before.
        m_state.resultColumn = 0;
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
        auto readLimit = [&](int row, QString& target) {
            const QString text = grid.textAt(row, col);
            if (text.isEmpty())
                return false;
            target = SpecLimits::limitText(text);
            return true;
        };
        if (!readLimit(L - 1, s.upperLimit) || !readLimit(L, s.lowerLimit)
            || !readLimit(L - 2, s.specCenter))
            return;
        if (SpecLimits::bothMissing(s.upperLimit, s.lowerLimit))
            return;
        // The centre the run computed, not its three-decimal text, so that
        // an edit re-evaluates with the limits the column was computed with.
        if (s.specCenter != SpecLimits::kNone)
            s.specCenter = grid.exactTextAt(L - 2, col);
        // A bad sample leaves the column's statistics as they were. Only they
        // are kept aside: the rest of the state (the program's parameter rows
        // among it) is large and not touched here.
        const SampleStatistics before = SampleStatistics::of(s);
        try {
            s.statCount = grid.rows() - (L + 1);
            for (int k = 1; k <= s.statCount; ++k)
                s.setSample(k, grid.numberAt(L + k, col));
            ScanSamples(s);
            korvix::ComputeCapability(s);
            RequireFiniteStatistics(s, grid.textAt(0, col));
        } catch (...) {
            before.restore(s);
            throw;
        }
        if (!(s.sigma > 1e-7))
            return;
        const double limit = cpkLimit();
        writeCpkCell(col);
        const bool failed = FailsCpkLimit(s.cpk, limit);
        paint(grid, g + 3, col, failed ? kFailedBack : kPassedBack, failed ? kFailedFore : kPassedFore);
        writeStatisticRows(col);
        refreshStationBreakdown(col);
        showVerdict();
    } catch (const std::exception&) {
        // A sample that is no number, more than 100 samples or statistics
        // beyond the range of numbers: unchanged.
    }
}

void CpkWorkspace::refreshStationBreakdown(int col)
{
    // The samples are the column's first records in their order, so each
    // keeps the station its record came from.
    for (ItemByStation& item : m_stationBreakdown)
        if (item.resultColumn == col)
            item = BreakDownByStation(m_state, item.item, col, item.inputColumn, m_logSources, m_runStations);
}

void CpkWorkspace::BeginCellEdit(int row, int col)
{
    m_state.editRow = row;
    m_state.editColumn = col;
    m_cellBeforeEdit.reset();
    if (row >= 0 && row < m_dataShow.rows() && col >= 0 && col < m_dataShow.cols())
        m_cellBeforeEdit = m_dataShow.cell(row, col);
}

void CpkWorkspace::EndCellEdit(bool keep)
{
    const std::optional<GridModel::Cell> before = std::move(m_cellBeforeEdit);
    m_cellBeforeEdit.reset();
    const int row = m_state.editRow;
    const int col = m_state.editColumn;
    if (before && row < m_dataShow.rows() && col < m_dataShow.cols()) {
        if (!keep) {
            // The text and the number it was written from, as before the edit.
            if (before->number)
                m_dataShow.setTextAt(row, col, before->text(), *before->number);
            else
                m_dataShow.setTextAt(row, col, before->text());
        } else if (row > m_state.lastHeaderRow && m_dataShow.textAt(row, col) != before->text()) {
            paint(m_dataShow, row, col, kEditedBack, std::nullopt);
        }
    }
    ReevaluateColumn();
}

CpkVerdict CpkWorkspace::gridVerdict() const
{
    try {
        return GridVerdict(m_dataShow, m_loads.loadCount + 3, cpkLimit());
    } catch (const std::exception&) {
        return CpkVerdict::None;  // a limit that is no number judges nothing
    }
}

void CpkWorkspace::showVerdict(const QString& whenNone)
{
    const CpkVerdict verdict = gridVerdict();
    m_controls.setInformation(verdict == CpkVerdict::None ? whenNone : VerdictText(verdict));
}

// The Cpk cell's three decimals, with the Cpk as computed kept beside them:
// the verdict judges that, as the colour does.
void CpkWorkspace::writeCpkCell(int col)
{
    m_dataShow.setRoundedNumberAt(m_loads.loadCount + 3, col, m_state.cpk);
}

// Ca, Cp, Sigma, Max, Min and Avg of the state's last computation into `col`.
void CpkWorkspace::writeStatisticRows(int col)
{
    const CpkWindowState& s = m_state;
    const int g = m_loads.loadCount;
    GridModel& grid = m_dataShow;
    grid.setRoundedNumberAt(g + 4, col, s.ca);
    grid.setRoundedNumberAt(g + 5, col, s.cp);
    grid.setRoundedNumberAt(g + 6, col, s.sigma);
    grid.setPlainNumberAt(g + 7, col, s.sampleMax);
    grid.setPlainNumberAt(g + 8, col, s.sampleMin);
    grid.setRoundedNumberAt(g + 9, col, s.sampleMean);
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
    writeCpkCell(col);
    if (FailsCpkLimit(s.cpk, cpkLimit())) {
        paint(grid, g + 3, col, kFailedBack, kFailedFore);
        m_controls.setInformation(QStringLiteral("Cpk Failed"));
    }
    writeStatisticRows(col);
    if (s.specCenter == SpecLimits::kNone)
        grid.setTextAt(g + 10, col, SpecLimits::kNone);
    else
        grid.setRoundedNumberAt(g + 10, col, NumberText::toNumber(s.specCenter));
    grid.setTextAt(g + 11, col, s.upperLimit);
    grid.setTextAt(L, col, s.lowerLimit);
    // A sample's text as read when it is already the one to show (a text
    // of another sample, or of a value since adjusted, is not).
    // Taken by reference, not copied for the call (a copy per sample).
    static const QString noText;
    for (int k = 1; k <= s.statCount; ++k) {
        const std::size_t i = std::size_t(k);
        grid.setPlainNumberAt(L + k, col, s.sampleValues[i], i < m_sampleTexts.size() ? m_sampleTexts[i] : noText);
    }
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

}  // namespace korvix
