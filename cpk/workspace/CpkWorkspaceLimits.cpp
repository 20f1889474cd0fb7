#include "cpk/workspace/CpkWorkspace.h"

#include "app/Dialogs.h"
#include "app/EventPump.h"
#include "cpk/run/Capability.h"
#include "cpk/run/ErrorDescription.h"
#include "cpk/workspace/GridPainting.h"
#include "cpk/run/LimitLookup.h"
#include "cpk/run/ParameterCacheBuilder.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/RecordSet.h"

// The Cpk window's limits and conditions of the items, from the program cache.
namespace korvix {

using tsdb::Connection;
using tsdb::RecordSet;
using namespace workspace;

void CpkWorkspace::LoadParameterCache()
{
    m_controls.setInformation(QStringLiteral("Reading data from database..."));
    ParameterCacheBuilder builder(m_state, m_loads);
    m_state.cachedRows = 0;
    try {
        // Reading limits creates no database: none holds no rows.
        Connection qa;
        if (!QaDatabase::openExisting(qa))
            return;
        const QStringList columns = QaDatabase::columnsOf(qa, QString::fromLatin1(QaDatabase::kCacheTable));
        if (columns.size() < 8)
            return;  // nothing cached yet: every item has no limits
        // Program names are compared ignoring case, as the logs' file names are.
        const QString program = ProgramCache::CachedSpelling(qa, m_controls.programText());
        // The cache relies on the rows of a program grouped by step in
        // ascending order; within a step they keep the order they were copied.
        RecordSet rs;
        rs.open(QStringLiteral("SELECT * FROM TPInformation WHERE TPName = ? ORDER BY %1, rowid")
                    .arg(tsdb::quoteIdentifier(columns[0])),
                qa, tsdb::CursorType::Static, tsdb::LockType::ReadOnly, {program});
        auto rowOf = [&rs] {
            ParameterRow row;
            using namespace tsdb::DataValueColumns;
            row.StepIndex = rs.field(kStep).toInt();
            row.ParameterName = rs.field(kParameterName).toTextOrEmpty();
            row.LoadNo = rs.field(kLoadNo).isNull() ? 0 : rs.field(kLoadNo).toInt();
            row.Value = rs.field(kValue).toTextOrEmpty();
            return row;
        };
        const int count = rs.recordCount();
        m_state.cachedRows = count;
        if (count > 0) {
            for (int i = 0; i < count && !rs.eof(); ++i) {
                pumpEvents();
                builder.addRow(rowOf(), rs.field(tsdb::DataValueColumns::kValue).isNull());
                rs.moveNext();
            }
            builder.finish();
        }
        rs.close();

        const QString name = tsdb::quoteIdentifier(columns[4]);
        rs.open(QStringLiteral("SELECT * FROM TPInformation WHERE TPName = ? AND (%1 LIKE 'IR%' OR %1 "
                               "LIKE 'Vin%' OR %1 LIKE 'Fin%' OR %1 LIKE 'Fac%') ORDER BY rowid")
                    .arg(name),
                qa, tsdb::CursorType::Static, tsdb::LockType::ReadOnly, {program});
        const int conditions = rs.recordCount();
        for (int i = 0; i < conditions && !rs.eof(); ++i) {
            builder.addConditionRow(rowOf());
            rs.moveNext();
        }
    } catch (const std::exception& e) {
        // What was cached so far stays; the run goes on with it.
        dialogs().message(ErrorDescription(e), MessageIcon::None, MessageButtons::Ok);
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
