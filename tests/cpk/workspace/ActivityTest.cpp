#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

constexpr WorkspaceActivity kActivities[] = {
    WorkspaceActivity::Running, WorkspaceActivity::Connecting, WorkspaceActivity::RefreshingCache,
    WorkspaceActivity::Saving,  WorkspaceActivity::Adjusting,
};

class CpkWorkspaceActivity : public testing::TestWithParam<WorkspaceActivity> {
protected:
    void SetUp() override
    {
        system.addProgram(QStringLiteral("PS"), 2, 2);
        system.build();
        system.cache({QStringLiteral("PS")});
        ws.OpenWorkspace();
        controls.program = QStringLiteral("PS");
    }

    test::CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    CpkValueControls controls;
    CpkWorkspace ws{controls};
};

// While one activity goes on, no other can begin (a Run click included), the
// buttons that would start one are off, and Esc is kept only by a job that
// looks at it; afterwards the window is idle with its buttons back and no
// stop request left for the next job.
TEST_P(CpkWorkspaceActivity, ExcludesEveryOtherAndEndsIdle)
{
    const WorkspaceActivity activity = GetParam();
    {
        const CpkWorkspace::ActivityScope scope(ws, activity);
        ASSERT_TRUE(scope);
        EXPECT_EQ(ws.activity(), activity);
        EXPECT_FALSE(controls.runEnabled);
        EXPECT_FALSE(controls.saveEnabled);
        EXPECT_FALSE(controls.adjustEnabled);
        for (const WorkspaceActivity other : kActivities) {
            const CpkWorkspace::ActivityScope second(ws, other);
            EXPECT_FALSE(second) << "began " << int(other) << " during " << int(activity);
        }
        EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::NotStarted);
        EXPECT_EQ(ws.activity(), activity);
        ws.RequestStop();
        EXPECT_EQ(ws.state().stopRequested, AcceptsStopRequest(activity));
    }
    EXPECT_TRUE(ws.isIdle());
    EXPECT_TRUE(controls.runEnabled);
    EXPECT_TRUE(controls.saveEnabled);
    EXPECT_TRUE(controls.adjustEnabled);
    EXPECT_FALSE(ws.state().stopRequested);
    EXPECT_TRUE(dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryActivity, CpkWorkspaceActivity, testing::ValuesIn(kActivities));

// Esc while nothing runs (leaving the cell editor, say) is not a stop
// request the next run or refresh would find.
TEST_F(CpkWorkspaceActivity, EscWhileIdleIsNotKept)
{
    ws.RequestStop();
    EXPECT_FALSE(ws.state().stopRequested);
    EXPECT_TRUE(ws.isIdle());
}

}  // namespace
}  // namespace korvix
