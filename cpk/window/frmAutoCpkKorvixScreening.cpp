#include "cpk/window/frmAutoCpkKorvix.h"

#include "cpk/charts/CapabilityChartData.h"
#include "cpk/grid/GridTableModel.h"
#include "cpk/window/CapabilityChartLauncher.h"
#include "cpk/window/frmCapabilityScreening.h"

// The Cpk window's screening of its items: the screening window and the
// grid's marks of items whose normality is rejected. The items are analysed
// on the thread pool (some two thousand take about a tenth of a second);
// until the analysis of the grid as it stands is done, neither shows any.
namespace korvix {
namespace {

const char* const kWhileAnalysing = "Analysing the items…";

}  // namespace

const char* const frmAutoCpkKorvix::kWhileRunning = "Available when the run has ended";

const CapabilityScreening& frmAutoCpkKorvix::screening() const
{
    static const CapabilityScreening none;
    return m_screening ? *m_screening : none;
}

bool frmAutoCpkKorvix::screeningPending() const
{
    return m_background->pending();
}

void frmAutoCpkKorvix::refreshScreening()
{
    if (!m_workspace->hasComputedColumns() || m_workspace->isRunning()) {
        m_background->drop();
        acceptScreening(std::make_shared<const CapabilityScreening>());
        return;
    }
    withholdScreening(QString());  // the last screening is of a grid that is no more
    m_background->startReading(ScreeningWork::ofRunWithoutColumns(*m_workspace, CpkLimitOf(cpkLimitText())),
                               m_workspace->dataShow(), m_workspace->state().lastHeaderRow);
}

void frmAutoCpkKorvix::refreshScreeningOf(int column)
{
    // Without a finished screening to build on (one under way is of the
    // grid before this edit), the whole grid is analysed again.
    if (!m_screening || !m_workspace->hasComputedColumns() || m_workspace->isRunning()) {
        refreshScreening();
        return;
    }
    ScreeningWork work = ScreeningWork::ofColumn(m_workspace->dataShow(), m_workspace->state().lastHeaderRow,
                                                 CpkLimitOf(cpkLimitText()), m_screening, column);
    work.stations = m_workspace->stationBreakdown();  // the edited column's figures per station are new too
    withholdScreening(QString());
    m_background->start(std::move(work));
}

void frmAutoCpkKorvix::withholdScreening(const QString& why)
{
    m_background->drop();
    m_screening.reset();
    m_screeningWithheld = why;
    m_showModel->notesChanged();
    showScreening();
}

void frmAutoCpkKorvix::changeGrid(const QString& meanwhile, const std::function<void()>& change)
{
    withholdScreening(meanwhile);
    try {
        change();
    } catch (...) {
        refreshScreening();  // a change cut short leaves a grid too
        throw;
    }
    refreshScreening();
}

void frmAutoCpkKorvix::acceptScreening(std::shared_ptr<const CapabilityScreening> screening)
{
    m_screening = std::move(screening);
    m_screeningWithheld.clear();
    m_showModel->notesChanged();
    showScreening();
    emit screeningReady();
}

void frmAutoCpkKorvix::showScreening()
{
    if (!m_screeningWindow)
        return;
    if (m_workspace->isRunning())
        m_screeningWindow->showUnavailable(QString::fromLatin1(kWhileRunning));
    else if (!m_screeningWithheld.isEmpty())
        m_screeningWindow->showUnavailable(m_screeningWithheld);
    else if (!m_screening)
        m_screeningWindow->showUnavailable(QString::fromUtf8(kWhileAnalysing));
    else
        m_screeningWindow->setScreening(*m_screening);
}

frmCapabilityScreening* frmAutoCpkKorvix::Screening_Click()
{
    if (!m_screeningWindow)
        m_screeningWindow = new frmCapabilityScreening(
            [this](int column) { m_chartLauncher->openChart(column); }, this);
    showScreening();
    m_screeningWindow->show();
    m_screeningWindow->raise();
    m_screeningWindow->activateWindow();
    return m_screeningWindow;
}

QString frmAutoCpkKorvix::gridNote(int row, int col) const
{
    if (!m_screening || (row != 0 && row != m_workspace->loads().loadCount + 3))
        return {};
    const ScreeningRow* item = m_screening->rowOfColumn(col);
    return item ? NormalityNote(item->item->analysis) : QString();
}

}  // namespace korvix
