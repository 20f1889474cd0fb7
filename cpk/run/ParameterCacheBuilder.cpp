#include "cpk/run/ParameterCacheBuilder.h"

#include "cpk/grid/NumberText.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace korvix {

ParameterCacheBuilder::ParameterCacheBuilder(CpkWindowState& state, ElectronicLoads& loads)
    : m_state(state), m_loads(loads)
{
    m_state.parameterCache.assign(1, ParameterRow{});
    m_state.stepStart.clear();
    m_state.groupStep.clear();
    m_state.conditionCache.assign(1, ParameterRow{});
    m_state.programConditionRows = 0;
}

void ParameterCacheBuilder::addRow(const ParameterRow& row, bool valueIsNull)
{
    if (m_state.stepStart.empty()) {
        m_state.stepStart.push_back(1);
        m_state.groupStep.push_back(row.StepIndex);
        m_current = row.StepIndex;
    } else if (row.StepIndex < m_current) {
        return;
    }
    if (row.StepIndex == m_current) {
        ++m_run;
    } else {
        m_state.stepStart.push_back(m_state.stepStart.back() + m_run);
        m_state.groupStep.push_back(row.StepIndex);
        m_current = row.StepIndex;
        m_run = 1;
    }
    if (m_current == 0) {
        if (row.ParameterName == QLatin1String("TOTAL_LOAD_NO")) {
            m_loads.loadCount = NumberText::toInteger(row.Value);
        } else if (row.ParameterName == QLatin1String("Define_Name") && !valueIsNull) {
            if (row.LoadNo < 0 || row.LoadNo > ElectronicLoads::kMaxLoads)
                throw std::out_of_range("Subscript out of range: Define_Name of load "
                                        + std::to_string(row.LoadNo));
            m_loads.loadNames[row.LoadNo] = row.Value;
        }
    }
    m_state.parameterCache.push_back(row);
}

void ParameterCacheBuilder::expectRows(int rows)
{
    m_state.parameterCache.reserve(m_state.parameterCache.size() + std::size_t(std::max(0, rows)));
}

void ParameterCacheBuilder::finish()
{
    if (!m_state.stepStart.empty())
        m_state.stepStart.push_back(m_state.stepStart.back() + m_run);
}

bool ParameterCacheBuilder::isKeptConditionName(const QString& parameterName)
{
    return parameterName.size() < 6;
}

void ParameterCacheBuilder::addConditionRow(const ParameterRow& row)
{
    if (!isKeptConditionName(row.ParameterName))
        return;
    // After the last row of its step kept so far (at the end when the rows
    // come in step order): a step's rows keep the order they were read in.
    auto& rows = m_state.conditionCache;
    rows.insert(std::upper_bound(rows.begin() + 1, rows.end(), row.StepIndex,
                                 [](int step, const ParameterRow& r) { return step < r.StepIndex; }),
                row);
    ++m_state.programConditionRows;
}

void ParameterCacheBuilder::countConditionRowNotRead(const QString& parameterName)
{
    if (isKeptConditionName(parameterName))
        ++m_state.programConditionRows;
}

}  // namespace korvix
