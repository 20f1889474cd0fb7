#include "cpk/charts/CapabilityScreening.h"

#include "cpk/charts/ScreeningWork.h"

#include <algorithm>

namespace korvix {

bool ScreeningFilter::admits(const ScreeningRow& row) const
{
    return (!failingOnly || row.failed || row.byChance) && (!nonNormalOnly || row.nonNormal);
}

CapabilityScreening::CapabilityScreening(std::vector<ItemCapability> items)
    : m_items(std::move(items)), m_rows(ScreeningRows(m_items))
{
}

CapabilityScreening::CapabilityScreening(const CapabilityScreening& other) : CapabilityScreening(other.m_items)
{
    m_stations = other.m_stations;
}

CapabilityScreening& CapabilityScreening::operator=(const CapabilityScreening& other)
{
    if (this != &other) {
        m_items = other.m_items;
        m_rows = ScreeningRows(m_items);
        m_stations = other.m_stations;
    }
    return *this;
}

CapabilityScreening CapabilityScreening::fromGrid(const GridModel& grid, int lastHeaderRow,
                                                  std::optional<double> cpkLimit)
{
    const std::atomic<bool> never{false};
    return *ScreeningWork::ofGrid(grid, lastHeaderRow, cpkLimit).analyse(never);
}

CapabilityScreening CapabilityScreening::ofRun(const CpkWorkspace& workspace, std::optional<double> cpkLimit)
{
    const std::atomic<bool> never{false};
    return *ScreeningWork::ofRun(workspace, cpkLimit).analyse(never);
}

const ScreeningRow* CapabilityScreening::rowOfColumn(int column) const
{
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [column](const ScreeningRow& r) { return r.item->column == column; });
    return found == m_rows.end() ? nullptr : &*found;
}

QString NormalityNote(const stats::CapabilityAnalysis& a)
{
    if (!a.normality.rejected)
        return {};
    return QStringLiteral("Normality rejected (Anderson-Darling p = %1): the normal-model Cpk is doubtful")
        .arg(PValueText(a.normality.pValue));
}

}  // namespace korvix
