#include "cpk/workspace/CpkWorkspace.h"

// The Cpk window's one activity at a time, and what follows from it: the
// buttons that can start another, and whether Esc means stop.
namespace korvix {

CpkWorkspace::ActivityScope::ActivityScope(CpkWorkspace& workspace, WorkspaceActivity activity)
    : m_workspace(workspace), m_began(workspace.isIdle() && activity != WorkspaceActivity::Idle)
{
    if (!m_began)
        return;
    // A request left from before belongs to no job of this activity.
    m_workspace.m_state.stopRequested = false;
    m_workspace.m_activity = activity;
    // A job's messages are its own: what an earlier one said goes. A save
    // leaves the verdict of the grid it writes.
    if (activity != WorkspaceActivity::Saving)
        m_workspace.m_controls.setInformation(QString());
    m_workspace.showActivity();
}

CpkWorkspace::ActivityScope::~ActivityScope()
{
    if (!m_began)
        return;
    m_workspace.m_state.stopRequested = false;
    m_workspace.m_activity = WorkspaceActivity::Idle;
    try {
        m_workspace.showActivity();
    } catch (...) {
        // The buttons follow at the next activity; a destructor throws nothing.
    }
}

QString WaitForActivityText(WorkspaceActivity activity)
{
    // In the order of WorkspaceActivity.
    static constexpr const char* kWhat[] = {
        "", "the run", "the share connection", "the program cache's update", "the save", "the adjustment",
    };
    if (activity == WorkspaceActivity::Idle)
        return QString();
    return QStringLiteral("Wait until %1 has ended").arg(QLatin1String(kWhat[int(activity)]));
}

void CpkWorkspace::RequestStop()
{
    if (AcceptsStopRequest(m_activity))
        m_state.stopRequested = true;
}

void CpkWorkspace::showActivity()
{
    // A run turns Run into Stop itself once its logs are loaded.
    const bool idle = isIdle();
    m_controls.setRunEnabled(idle);
    m_controls.setSaveEnabled(idle);
    m_controls.setAdjustEnabled(idle);
}

}  // namespace korvix
