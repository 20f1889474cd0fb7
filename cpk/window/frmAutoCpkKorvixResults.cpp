#include "cpk/window/frmAutoCpkKorvix.h"

#include "app/Dialogs.h"
#include "app/SavedAsLabel.h"
#include "app/Twips.h"
#include "cpk/export/CpkSave.h"
#include "app/DesktopServices.h"
#include "cpk/grid/GridClipboard.h"
#include "cpk/gridview/GridTableView.h"
#include "cpk/workspace/SampleAdjustment.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

// The Cpk window's actions on its result grid (editing, saving, copying,
// adjusting): the handlers that hand them to their units.
namespace korvix {

void frmAutoCpkKorvix::EditorClosed(bool keep)
{
    const int column = m_workspace->state().editColumn;
    m_workspace->EndCellEdit(keep);
    updateActionButtons();
    refreshScreeningOf(column);
}

void frmAutoCpkKorvix::cmdAdjust_Click()
{
    struct FocusToGrid {
        frmAutoCpkKorvix* w;
        // The disabled Adjust button hands its focus on to the next control,
        // the sample-size box; stray keys belong to the grid.
        ~FocusToGrid() { w->DataShow->setFocus(Qt::OtherFocusReason); }
    } focus{this};
    // The grid changes under the adjustment's feet otherwise: no run, save
    // or second adjustment meanwhile.
    const CpkWorkspace::ActivityScope adjusting(*m_workspace, WorkspaceActivity::Adjusting);
    if (!adjusting) {
        showMessage(WaitForActivityText(m_workspace->activity()), MessageIcon::Information);
        return;
    }
    const QModelIndex current = DataShow->currentIndex();
    changeGrid(QString(), [&] {
        SampleAdjustment(*m_workspace).AdjustSamples(Check1->isChecked(), current.isValid() ? current.column() : 0);
    });
}

void frmAutoCpkKorvix::SaveToFile()
{
    const CpkWorkspace::ActivityScope saving(*m_workspace, WorkspaceActivity::Saving);
    if (!saving) {
        showMessage(WaitForActivityText(m_workspace->activity()), MessageIcon::Information);
        return;
    }
    // A cancelled or failed save leaves the last save's name: that file stands.
    if (const QString written = korvix::SaveToFile(*m_workspace); !written.isEmpty())
        lblSavedAs->showSavedAs(written);
}

void frmAutoCpkKorvix::SetCopy()
{
    m_workspace->SetCopy();
}

void frmAutoCpkKorvix::CopySelection()
{
    const QModelIndexList chosen = DataShow->selectionModel()->selectedIndexes();
    if (chosen.isEmpty())
        return;
    GridBlock block{chosen.first().row(), chosen.first().column(), chosen.first().row(), chosen.first().column()};
    for (const QModelIndex& index : chosen) {
        block.firstRow = std::min(block.firstRow, index.row());
        block.firstCol = std::min(block.firstCol, index.column());
        block.lastRow = std::max(block.lastRow, index.row());
        block.lastCol = std::max(block.lastCol, index.column());
    }
    ClearClipboard();
    PutOnClipboard(GridBlockText(m_workspace->dataShow(), block));
}

QPoint frmAutoCpkKorvix::gridTwips(QPoint viewportPixels) const
{
    const QPoint at = DataShow->viewport()->mapTo(DataShow, viewportPixels);
    return {int(Twips::fromPixelsX(at.x(), screen())), int(Twips::fromPixelsY(at.y(), screen()))};
}

void frmAutoCpkKorvix::updateActionButtons()
{
    // Enabled only where a click does something; the tooltip says why not.
    const bool results = m_workspace->hasComputedColumns();
    const QString noResults = QStringLiteral("Run first: there are no results yet");
    cmdSave->setEnabled(m_saveAllowed && results);
    cmdSave->setToolTip(results ? QString() : noResults);
    const bool failed = m_workspace->gridVerdict() == CpkVerdict::Failed;
    cmdAdjust->setEnabled(m_adjustAllowed && results && failed);
    cmdAdjust->setToolTip(!results  ? noResults
                          : !failed ? QStringLiteral("Adjust acts while a column fails the Cpk Limit")
                                    : QString());
    cmdScreening->setEnabled(m_saveAllowed && results);
    cmdScreening->setToolTip(results ? QStringLiteral("Every item of the run, worst first") : noResults);
}

}  // namespace korvix
