#include "loadrenum/ExchangedTable.h"

#include "tsdb/ProgramTableLayout.h"

#include <utility>

namespace korvix::loadrenum {
namespace {

using tsdb::DataValueColumns::kParameterName;
using tsdb::DataValueColumns::kStep;
using tsdb::DataValueColumns::kValue;

// A Paradox field stores an empty text as a blank, which is Null: written as
// such, the check that the new file reads back as written stays exact.
void blankAsNull(px::Value& value)
{
    if (value.kind == px::Value::Kind::Text && value.text.empty())
        value = px::Value::null();
}

// Each load row belongs to one step: its record is moved, not copied.
std::vector<px::Record> exchangedStep(std::vector<px::Record>& records, const RenumberLoad::StepReport& step)
{
    std::vector<px::Record> rows;
    rows.reserve(step.rows.size());
    for (const LoadRow& row : step.rows) {
        rows.push_back(std::move(records[row.record]));
        rows.back()[kStep] = px::Value::ofInteger(step.exchange.step);
    }
    for (const StepExchange::Swap& swap : step.exchange.swaps) {
        px::Record& first = rows[std::size_t(swap.first)];
        px::Record& second = rows[std::size_t(swap.second)];
        std::swap(first[kParameterName], second[kParameterName]);
        std::swap(first[kValue], second[kValue]);
    }
    for (px::Record& row : rows)
        blankAsNull(row[kValue]);
    return rows;
}

}  // namespace

std::vector<px::Record> ExchangedRecords(std::vector<px::Record> records,
                                         const std::vector<RenumberLoad::StepReport>& steps)
{
    std::vector<bool> moved(records.size(), false);
    for (const RenumberLoad::StepReport& step : steps) {
        ApplyWhichLoad(records, step.whichLoad);
        for (const LoadRow& row : step.rows)
            moved[row.record] = true;
    }
    std::vector<px::Record> out;
    out.reserve(records.size());
    for (std::size_t r = 0; r < records.size(); ++r)
        if (!moved[r])
            out.push_back(std::move(records[r]));
    for (const RenumberLoad::StepReport& step : steps)
        for (px::Record& row : exchangedStep(records, step))
            out.push_back(std::move(row));
    return out;
}

}  // namespace korvix::loadrenum
