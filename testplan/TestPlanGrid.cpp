#include "testplan/TestPlanGrid.h"

#include "app/EventPump.h"

namespace korvix::testplan {
namespace {

const QString kSetUpFunction = QStringLiteral("Set Up Function");

// Painting waits for the whole layout, on every way out.
class RedrawOff {
public:
    explicit RedrawOff(GridModel& grid) : m_grid(grid), m_was(grid.redraw()) { grid.setRedraw(false); }
    ~RedrawOff() { m_grid.setRedraw(m_was); }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

private:
    GridModel& m_grid;
    bool m_was;
};

int rowsOf(const TestPlanStep& step)
{
    return step.ConditionCount > 1 ? step.ConditionCount : 2;
}

}  // namespace

GridModel MakeTestPlanGrid()
{
    return GridModel(2, 6, 2, 1);
}

void LayOutTestPlanGrid(const TestPlanState& state, GridModel& grid)
{
    const int n = state.LoadCount;
    int rows = 2;
    for (int i = 1; i <= state.StepCount; ++i)
        rows += rowsOf(state.Steps[i]);

    const RedrawOff noPainting(grid);
    grid.clear();
    grid.setCols(2 * n + 6);
    grid.setRows(rows);
    grid.setColWidth(0, 500);
    grid.setColWidth(1, 3000);
    grid.setColWidth(2, 1000);

    grid.setTextAt(0, 2, QStringLiteral("Input"));
    grid.setTextAt(0, 4, QStringLiteral("Output Condition(A)"));
    grid.setTextAt(0, n + 4, QStringLiteral("Output SPEC(V)"));
    grid.setTextAt(0, 2 * n + 5, QStringLiteral("Remark"));

    grid.setTextAt(1, 0, QStringLiteral("SEQ"));
    grid.setTextAt(1, 1, QStringLiteral("Title"));
    grid.setTextAt(1, 2, QStringLiteral("ACV"));
    grid.setTextAt(1, 3, QStringLiteral("HZ"));
    for (int k = 1; k <= n; ++k) {
        grid.setTextAt(1, 3 + k, state.LoadName[k]);
        grid.setTextAt(1, n + 4 + k, state.LoadName[k]);
    }
    grid.setTextAt(1, n + 4, QStringLiteral("Item"));
    grid.setTextAt(1, 2 * n + 5, QStringLiteral("Remark"));
    grid.setMergeCells(false);

    int r = 1;
    for (int i = 1; i <= state.StepCount; ++i) {
        pumpEvents();
        ++r;
        const TestPlanStep& step = state.Steps[i];
        for (int l = 1; l <= step.ConditionCount; ++l) {
            const InputCondition& cond = step.Cond[l];
            const int row = r + l - 1;
            grid.setTextAt(row, 0, QString::number(i));
            grid.setTextAt(row, 1, state.title(i));
            grid.setTextAt(row, 2, cond.ACV);
            grid.setTextAt(row, 3, cond.Hz);
            for (int m = 1; m <= n; ++m)
                grid.setTextAt(row, 3 + m, cond.Load[m]);
            if (l == 1) {
                grid.setTextAt(r, n + 4, step.MaxLabel);
                grid.setTextAt(r + 1, n + 4, step.MinLabel);
                for (int t = 1; t <= n; ++t) {
                    grid.setTextAt(r, n + 4 + t, step.Max[t]);
                    grid.setTextAt(r + 1, n + 4 + t, step.Min[t]);
                }
            }
        }
        // A "Set Up Function" takes one row: the next step overwrites its Min row.
        if (step.ConditionCount > 1)
            r += step.ConditionCount - 1;
        else if (state.StepName[i] != kSetUpFunction)
            r += 1;
    }
}

QVector<QRect> GroupCaptionSpans(const GridModel& grid)
{
    QVector<QRect> spans;
    if (grid.rows() < 1)
        return spans;
    for (int c = 0; c < grid.cols();) {
        int end = c + 1;
        if (!grid.textAt(0, c).isEmpty())
            while (end < grid.cols() && grid.textAt(0, end).isEmpty())
                ++end;
        if (end - c > 1)
            spans.append(QRect(c, 0, end - c, 1));
        c = end;
    }
    return spans;
}

}  // namespace korvix::testplan
