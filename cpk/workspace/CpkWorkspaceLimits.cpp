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
#include "tsdb/FieldValue.h"
#include "tsdb/Statement.h"

#include <algorithm>
#include <utility>
#include <vector>

// The Cpk window's limits and conditions of the items, from the program cache.
namespace korvix {

using tsdb::Connection;
using namespace workspace;

namespace {

// A name of the rows that set an item's conditions: beginning with IR, Vin,
// Fin or Fac in any case (as SQL's LIKE 'IR%' matches them).
bool isConditionName(const QString& name)
{
    for (const QLatin1StringView prefix : {QLatin1StringView("IR"), QLatin1StringView("Vin"), QLatin1StringView("Fin"),
                                           QLatin1StringView("Fac")})
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

}  // namespace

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
        // Only the columns a row of the cache gives, by position: a program
        // of many rows is read at the cost of those.
        using namespace tsdb::DataValueColumns;
        const QString wanted = QStringList{tsdb::quoteIdentifier(columns[kStep]),
                                           tsdb::quoteIdentifier(columns[kParameterName]),
                                           tsdb::quoteIdentifier(columns[kLoadNo]),
                                           tsdb::quoteIdentifier(columns[kValue])}
                                   .join(QStringLiteral(", "));
        constexpr int kReadStep = 0, kReadName = 1, kReadLoad = 2, kReadValue = 3, kReadRowId = 4;
        const auto field = [](const tsdb::Statement& rows, int position) {
            return tsdb::FieldValue(rows.value(position));
        };
        const auto rowOf = [&field](const tsdb::Statement& rows) {
            ParameterRow row;
            row.StepIndex = field(rows, kReadStep).toInt();
            row.ParameterName = field(rows, kReadName).toTextOrEmpty();
            row.LoadNo = field(rows, kReadLoad).isNull() ? 0 : field(rows, kReadLoad).toInt();
            row.Value = field(rows, kReadValue).toTextOrEmpty();
            return row;
        };
        // Counted first, then read row by row rather than held whole.
        tsdb::Statement counting(qa, QStringLiteral("SELECT count(*) FROM TPInformation WHERE TPName = ?"), {program});
        const int count = counting.step() ? field(counting, 0).toInt() : 0;
        m_state.cachedRows = count;
        if (count > 0) {
            // The cache relies on the rows of a program grouped by step in
            // ascending order; within a step they keep the order they were
            // copied. The condition rows come from the same pass, put back
            // in the order they were copied.
            tsdb::Statement rows(qa,
                                 QStringLiteral("SELECT %1, rowid FROM TPInformation WHERE TPName = ? ORDER BY %2, rowid")
                                     .arg(wanted, tsdb::quoteIdentifier(columns[kStep])),
                                 {program});
            std::vector<std::pair<qint64, ParameterRow>> conditions;
            for (int i = 0; i < count && rows.step(); ++i) {
                pumpEvents();
                ParameterRow row = rowOf(rows);
                if (isConditionName(row.ParameterName))
                    conditions.emplace_back(rows.value(kReadRowId).toLongLong(), row);
                builder.addRow(row, field(rows, kReadValue).isNull());
            }
            builder.finish();
            std::stable_sort(conditions.begin(), conditions.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [rowId, row] : conditions)
                builder.addConditionRow(row);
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
