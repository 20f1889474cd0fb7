#include "cpk/workspace/CachedProgramRows.h"

#include "app/EventPump.h"
#include "cpk/qa/ProgramCache.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/FieldValue.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/Statement.h"

#include <algorithm>
#include <utility>

namespace korvix {

using tsdb::Statement;

namespace {

// The positions of the columns read, in the order selected.
constexpr int kReadStep = 0, kReadName = 1, kReadLoad = 2, kReadValue = 3, kReadRowId = 4;

// The condition rows' names begin with one of these, in any case: the
// test below and its SQL form in open() are the same rule.
constexpr QLatin1StringView kConditionPrefixes[] = {QLatin1StringView("IR"), QLatin1StringView("Vin"),
                                                    QLatin1StringView("Fin"), QLatin1StringView("Fac")};

bool isConditionName(const QString& name)
{
    for (const QLatin1StringView prefix : kConditionPrefixes)
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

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
    QStringList likes;
    for (const QLatin1StringView prefix : kConditionPrefixes)
        likes << QStringLiteral("%1 LIKE '%2%'").arg(m_name, prefix);
    m_isCondition = QLatin1Char('(') + likes.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    return true;
}

int CachedProgramRows::count()
{
    Statement counting(m_qa, QStringLiteral("SELECT count(*) FROM TPInformation WHERE TPName = ?"), {m_program});
    return counting.step() ? field(counting, 0).toInt() : 0;
}

std::vector<ParameterRow> CachedProgramRows::readAll(int count, const RowVisitor& visit)
{
    Statement rows(m_qa,
                   QStringLiteral("SELECT %1, rowid FROM TPInformation WHERE TPName = ? ORDER BY %2, rowid")
                       .arg(m_read, m_step),
                   {m_program});
    // The condition rows come from the same pass, put back in the order
    // they were copied, instead of a second query.
    std::vector<std::pair<qint64, ParameterRow>> conditions;
    for (int i = 0; i != count && rows.step(); ++i) {
        pumpEvents();
        ParameterRow row = rowOf(rows);
        const bool valueIsNull = field(rows, kReadValue).isNull();
        if (isConditionName(row.ParameterName))
            conditions.emplace_back(rows.value(kReadRowId).toLongLong(), row);
        visit(row, valueIsNull);
    }
    std::stable_sort(conditions.begin(), conditions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ParameterRow> inCopyOrder;
    inCopyOrder.reserve(conditions.size());
    for (auto& [rowId, row] : conditions)
        inCopyOrder.push_back(std::move(row));
    return inCopyOrder;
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
