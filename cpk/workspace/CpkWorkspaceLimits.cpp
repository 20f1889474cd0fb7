#include "cpk/workspace/CpkWorkspace.h"

#include "app/Dialogs.h"
#include "cpk/run/Capability.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/GridPainting.h"
#include "cpk/run/LimitLookup.h"
#include "cpk/run/ParameterCacheBuilder.h"
#include "cpk/workspace/CachedProgramRows.h"

// The Cpk window's limits and conditions of the items, from the program cache.
namespace korvix {

using namespace workspace;

namespace {

CachedProgramRows::RowVisitor cachingRows(ParameterCacheBuilder& builder)
{
    return [&builder](const ParameterRow& row, bool valueIsNull) { builder.addRow(row, valueIsNull); };
}

CachedProgramRows::RowVisitor cachingConditions(ParameterCacheBuilder& builder)
{
    return [&builder](const ParameterRow& row, bool) { builder.addConditionRow(row); };
}

}  // namespace

void CpkWorkspace::LoadParameterCache()
{
    readCachedProgram([this](CachedProgramRows& program, ParameterCacheBuilder& builder) {
        readWhole(program, builder);
    });
}

void CpkWorkspace::LoadConditionsOfSteps(const std::set<int>& steps)
{
    readCachedProgram([this, &steps](CachedProgramRows& program, ParameterCacheBuilder& builder) {
        // A step or load that a read could fail on, or that could fall in
        // another step's group, leaves it to the whole read, which fails or
        // groups as it always did.
        if (!program.hasNoOddStepOrLoad()) {
            readWhole(program, builder);
            return;
        }
        // The program-level rows set the loads; the whole read meets them in
        // the same order and fails on the same row.
        program.readStep(0, cachingRows(builder));
        builder.finish();
        program.readConditionsOf(steps, cachingConditions(builder));
        // The conditions apply only in a program with enough of them in all its steps.
        program.readConditionNamesBesides(steps, [this, &builder](const QString& name) {
            if (m_state.programConditionRows >= kConditionRowsNeeded)
                return false;
            builder.countConditionRowNotRead(name);
            return true;
        });
    });
}

void CpkWorkspace::readCachedProgram(const std::function<void(CachedProgramRows&, ParameterCacheBuilder&)>& read)
{
    m_controls.setInformation(QStringLiteral("Reading data from database..."));
    ParameterCacheBuilder builder(m_state, m_loads);
    m_state.cachedRows = 0;
    try {
        CachedProgramRows program;
        if (program.open(m_controls.programText()))
            read(program, builder);
        // else nothing is cached: every item has no limits
    } catch (const std::exception& e) {
        // What was cached so far stays; the run goes on with it.
        dialogs().message(ErrorDescription(e), MessageIcon::None, MessageButtons::Ok);
    }
}

void CpkWorkspace::readWhole(CachedProgramRows& program, ParameterCacheBuilder& builder)
{
    // Counted first, then read row by row rather than held whole.
    const int count = program.count();
    m_state.cachedRows = count;
    if (count > 0) {
        // The cache relies on the rows of a program grouped by step in
        // ascending order; within a step they keep the order they were
        // copied. The loads are known once every row is read; the
        // conditions follow.
        builder.expectRows(count);
        const std::vector<ParameterRow> conditions = program.readAll(count, cachingRows(builder));
        builder.finish();
        for (const ParameterRow& row : conditions)
            builder.addConditionRow(row);
    }
}

LimitPair CpkWorkspace::LookUpLimits(const QString& itemName) const
{
    return korvix::LookUpLimits(m_state, itemName);
}

StepConditions CpkWorkspace::GetStepConditions(const QString& itemName) const
{
    return korvix::GetStepConditions(m_state, m_loads, itemName);
}

void CpkWorkspace::ComputeCapability()
{
    korvix::ComputeCapability(m_state);
}

}  // namespace korvix
