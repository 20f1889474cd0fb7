#pragma once

#include <QString>

namespace korvix {

// What the Cpk window is doing. There is one at a time: each of them lets
// events through while it goes on, so a click or a key that would start a
// second one arrives meanwhile and is refused.
enum class WorkspaceActivity {
    Idle,
    Running,          // a Cpk run, loading included
    Connecting,       // a station's share is being connected
    RefreshingCache,  // Update TP copies programs into the cache
    Saving,           // the result grid is being written to a file
    Adjusting,        // samples are being adjusted toward the Cpk limit
};

// Whether Esc and Stop mean something during `activity`: the run, a share
// connection and a cache refresh look at the stop request; idle or while
// saving or adjusting, nothing would ever clear it.
constexpr bool AcceptsStopRequest(WorkspaceActivity activity)
{
    return activity == WorkspaceActivity::Running || activity == WorkspaceActivity::Connecting
           || activity == WorkspaceActivity::RefreshingCache;
}

// Why a click that would begin another job does nothing while `activity`
// goes on: "Wait until the run has ended".
QString WaitForActivityText(WorkspaceActivity activity);

}  // namespace korvix
