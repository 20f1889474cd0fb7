#include "tsdb/StatementBudget.h"

#include <sqlite3.h>

#include <climits>

namespace korvix::tsdb {
namespace {

// Virtual-machine steps between two looks at the clock: frequent enough to
// stop within milliseconds, rare enough to cost nothing measurable.
constexpr int kStepsBetweenChecks = 10000;

}  // namespace

StatementBudget::StatementBudget(sqlite3* db, std::chrono::milliseconds time, qint64 bytes)
    : m_db(db), m_deadline(std::chrono::steady_clock::now() + time), m_time(time), m_bytes(bytes),
      m_previousHeapLimit(sqlite3_hard_heap_limit64(bytes))
{
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, int(std::min<qint64>(bytes / 2, INT_MAX)));
    sqlite3_progress_handler(m_db, kStepsBetweenChecks, &StatementBudget::onProgress, this);
}

StatementBudget::~StatementBudget()
{
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    sqlite3_hard_heap_limit64(m_previousHeapLimit);
}

int StatementBudget::onProgress(void* self)
{
    auto* budget = static_cast<StatementBudget*>(self);
    if (std::chrono::steady_clock::now() < budget->m_deadline)
        return 0;
    budget->m_timedOut = true;
    return 1;
}

QString StatementBudget::exceeded() const
{
    if (m_timedOut)
        return QStringLiteral("the statement ran longer than %1 s and was stopped")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(m_time).count());
    const int code = sqlite3_errcode(m_db);
    if (code == SQLITE_NOMEM || code == SQLITE_TOOBIG)
        return QStringLiteral("the statement needs more than %1 MB of memory and was stopped")
            .arg(m_bytes / (1024 * 1024));
    return QString();
}

}  // namespace korvix::tsdb
