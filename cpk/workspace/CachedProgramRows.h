#pragma once

#include "cpk/run/ParameterRow.h"
#include "tsdb/Connection.h"

#include <QStringList>
#include <functional>
#include <set>
#include <vector>

namespace korvix {

// The rows of one program in the program cache as the Cpk window reads
// them: Test Step Index, Parameter Name, Load No and Value, by position.
// Condition rows are those whose name begins with IR, Vin, Fin or Fac in
// any case. Every read throws tsdb::DataError, also for a step, or a load
// that is not Null, that is no 32-bit whole number.
class CachedProgramRows {
public:
    // A row and whether its Value is Null.
    using RowVisitor = std::function<void(const ParameterRow& row, bool valueIsNull)>;

    // Opens the QA database on the program (named as in the program box, in
    // any case). False when there is no database or nothing has been cached
    // yet: the program has no rows.
    bool open(const QString& programText);

    int count();
    // The first `count` rows by step ascending, as copied within a step.
    // Returns the condition rows among them, as copied: one pass for both.
    std::vector<ParameterRow> readAll(int count, const RowVisitor& visit);

    // No row has an odd step or load (QaDatabase::oddStepOrLoad): no read of
    // the program's rows can fail on them, and the rows of a step are those
    // whose step equals it. One look into the index of odd rows where the
    // file has it.
    bool hasNoOddStepOrLoad();
    // The rows of `step`, as copied.
    void readStep(int step, const RowVisitor& visit);
    // The condition rows of `steps`, by step ascending, as copied within a step.
    void readConditionsOf(const std::set<int>& steps, const RowVisitor& visit);
    // The names of the condition rows of all other steps, as copied, until
    // `visit` returns false.
    void readConditionNamesBesides(const std::set<int>& steps, const std::function<bool(const QString&)>& visit);

private:
    tsdb::Connection m_qa;
    QStringList m_columns;
    QString m_program;  // as it is spelled in the cache
    // Quoted names of the columns, the columns read, the condition rows' test.
    QString m_step, m_name, m_read, m_isCondition;
};

}  // namespace korvix
