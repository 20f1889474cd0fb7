#include "cpk/workspace/CachedProgramRows.h"

#include "app/EventPump.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/FieldValue.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/Statement.h"

namespace korvix {

using tsdb::Statement;

namespace {

// The positions of the columns read, in the order selected.
constexpr int kReadStep = 0, kReadName = 1, kReadLoad = 2, kReadValue = 3;

tsdb::FieldValue field(const Statement& rows, int position)
{
    return tsdb::FieldValue(rows.value(position));
}

ParameterRow rowOf(const Statement& rows)
{
    ParameterRow row;
    row.StepIndex = field(rows, kReadStep).toInt();
    row.ParameterName = field(rows, kReadName).toTextOrEmpty();
    row.LoadNo = field(rows, kReadLoad).isNull() ? 0 : field(rows, kReadLoad).toInt();
    row.Value = field(rows, kReadValue).toTextOrEmpty();
    return row;
}

void visitRows(Statement& rows, const CachedProgramRows::RowVisitor& visit, int count = -1)
{
    for (int i = 0; i != count && rows.step(); ++i) {
        pumpEvents();
        visit(rowOf(rows), field(rows, kReadValue).isNull());
    }
}

QString stepList(const std::set<int>& steps)
{
    QStringList numbers;
    for (int step : steps)
        numbers << QString::number(step);
    return numbers.join(QStringLiteral(", "));
}

}  // namespace

bool CachedProgramRows::open(const QString& programText)
{
    // Reading creates no database: none holds no rows.
    if (!QaDatabase::openExisting(m_qa))
        return false;
    m_columns = QaDatabase::columnsOf(m_qa, QString::fromLatin1(QaDatabase::kCacheTable));
    if (m_columns.size() < tsdb::DataValueColumns::kUsed + 1)
        return false;  // nothing cached yet
    // Program names are compared ignoring case, as the logs' file names are.
    m_program = ProgramCache::CachedSpelling(m_qa, programText);
    using namespace tsdb::DataValueColumns;
    m_step = tsdb::quoteIdentifier(m_columns[kStep]);
    m_name = tsdb::quoteIdentifier(m_columns[kParameterName]);
    // Only the columns a row of the cache gives: a program of many rows is
    // read at the cost of those.
    m_read = QStringList{m_step, m_name, tsdb::quoteIdentifier(m_columns[kLoadNo]),
                         tsdb::quoteIdentifier(m_columns[kValue])}
                 .join(QStringLiteral(", "));
    m_isCondition = QStringLiteral("(%1 LIKE 'IR%' OR %1 LIKE 'Vin%' OR %1 LIKE 'Fin%' OR %1 LIKE 'Fac%')").arg(m_name);
    return true;
}

int CachedProgramRows::count()
{
    Statement counting(m_qa, QStringLiteral("SELECT count(*) FROM TPInformation WHERE TPName = ?"), {m_program});
    return counting.step() ? field(counting, 0).toInt() : 0;
}

void CachedProgramRows::readAll(int count, const RowVisitor& visit)
{
    Statement rows(m_qa,
                   QStringLiteral("SELECT %1 FROM TPInformation WHERE TPName = ? ORDER BY %2, rowid")
                       .arg(m_read, m_step),
                   {m_program});
    visitRows(rows, visit, count);
}

void CachedProgramRows::readConditions(const RowVisitor& visit)
{
    Statement rows(m_qa,
                   QStringLiteral("SELECT %1 FROM TPInformation WHERE TPName = ? AND %2 ORDER BY rowid")
                       .arg(m_read, m_isCondition),
                   {m_program});
    visitRows(rows, visit);
}

bool CachedProgramRows::hasNoOddStepOrLoad()
{
    Statement odd(m_qa,
                  QStringLiteral("SELECT 1 FROM TPInformation WHERE TPName = ? AND %1 LIMIT 1")
                      .arg(QaDatabase::oddStepOrLoad(m_columns)),
                  {m_program});
    return !odd.step();
}

void CachedProgramRows::readStep(int step, const RowVisitor& visit)
{
    Statement rows(m_qa,
                   QStringLiteral("SELECT %1 FROM TPInformation WHERE TPName = ? AND %2 = ? ORDER BY rowid")
                       .arg(m_read, m_step),
                   {m_program, step});
    visitRows(rows, visit);
}

void CachedProgramRows::readConditionsOf(const std::set<int>& steps, const RowVisitor& visit)
{
    Statement rows(m_qa,
                   QStringLiteral("SELECT %1 FROM TPInformation WHERE TPName = ? AND %2 IN (%3) AND %4 "
                                  "ORDER BY %2, rowid")
                       .arg(m_read, m_step, stepList(steps), m_isCondition),
                   {m_program});
    visitRows(rows, visit);
}

void CachedProgramRows::readConditionNamesBesides(const std::set<int>& steps,
                                                  const std::function<bool(const QString&)>& visit)
{
    Statement names(m_qa,
                    QStringLiteral("SELECT %1 FROM TPInformation WHERE TPName = ? AND %2 NOT IN (%3) AND %4 "
                                   "ORDER BY rowid")
                        .arg(m_name, m_step, stepList(steps), m_isCondition),
                    {m_program});
    while (names.step()) {
        pumpEvents();
        if (!visit(field(names, 0).toTextOrEmpty()))
            return;
    }
}

}  // namespace korvix
