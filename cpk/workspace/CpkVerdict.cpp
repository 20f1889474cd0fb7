#include "cpk/workspace/CpkVerdict.h"

#include "cpk/grid/NumberText.h"

namespace korvix {

CpkVerdict GridVerdict(const GridModel& grid, int cpkRow, double limit)
{
    if (cpkRow < 0 || cpkRow >= grid.rows())
        return CpkVerdict::None;
    CpkVerdict verdict = CpkVerdict::None;
    for (int c = 1; c < grid.cols(); ++c) {
        const GridModel::Cell& cell = grid.cell(cpkRow, c);
        if (cell.text().isEmpty())
            continue;
        const bool number = cell.number || NumberText::isNumber(cell.text());
        if (!number || FailsCpkLimit(grid.numberAt(cpkRow, c), limit))
            return CpkVerdict::Failed;
        verdict = CpkVerdict::Passed;
    }
    return verdict;
}

QString VerdictText(CpkVerdict verdict)
{
    switch (verdict) {
    case CpkVerdict::Passed:
        return QStringLiteral("Cpk OK");
    case CpkVerdict::Failed:
        return QStringLiteral("Cpk Failed");
    case CpkVerdict::None:
        break;
    }
    return QString();
}

}  // namespace korvix
