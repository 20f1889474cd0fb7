#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

struct sqlite3;

namespace korvix::tsdb {

// Bounds for statements typed by a user (the `sql` command): while an object
// lives, a statement on `db` is stopped once it has run `time`, and values
// and the process's heap are held below `bytes`, so a recursive query or a
// huge blob ends with a reason instead of running until killed.
class StatementBudget {
public:
    StatementBudget(sqlite3* db, std::chrono::milliseconds time, qint64 bytes);
    ~StatementBudget();
    StatementBudget(const StatementBudget&) = delete;
    StatementBudget& operator=(const StatementBudget&) = delete;

    // Why the statement that just failed was stopped by a bound ("ran
    // longer than 60 s"), or empty when its failure is its own.
    QString exceeded() const;

private:
    static int onProgress(void* self);

    sqlite3* m_db;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::milliseconds m_time;
    qint64 m_bytes;
    qint64 m_previousHeapLimit;
    bool m_timedOut = false;
};

}  // namespace korvix::tsdb
