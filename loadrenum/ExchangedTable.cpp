#include "loadrenum/ExchangedTable.h"

#include "tsdb/ProgramTableLayout.h"

#include <cstring>
#include <utility>

namespace korvix::loadrenum {
namespace {

using tsdb::DataValueColumns::kParameterName;
using tsdb::DataValueColumns::kStep;
using tsdb::DataValueColumns::kValue;

// The exchanged table as moves of the records read: the one rule both
// forms of it (records, stored bytes) follow.
struct ExchangedOrder {
    struct Row {
        std::size_t record = 0;  // the record read that goes here
        int step = -1;           // a load row's step, written as a whole number; -1: kept as read
    };
    std::vector<Row> rows;  // in the new stored order
    // Positions in `rows` exchanging their names and values.
    std::vector<std::pair<std::size_t, std::size_t>> swaps;
    // Positions in `rows` of the Which_Load values that change, and their new text.
    std::vector<std::pair<std::size_t, const QString*>> whichLoad;

    ExchangedOrder(std::size_t recordCount, const std::vector<RenumberLoad::StepReport>& steps)
    {
        std::vector<bool> moved(recordCount, false);
        std::vector<const QString*> newValue(recordCount, nullptr);
        for (const RenumberLoad::StepReport& step : steps) {
            for (const WhichLoadChange& change : step.whichLoad)
                newValue[change.record] = &change.after;
            for (const LoadRow& row : step.rows)
                moved[row.record] = true;
        }
        rows.reserve(recordCount);
        for (std::size_t r = 0; r < recordCount; ++r) {
            if (moved[r])
                continue;
            if (newValue[r])
                whichLoad.emplace_back(rows.size(), newValue[r]);
            rows.push_back({r, -1});
        }
        for (const RenumberLoad::StepReport& step : steps) {
            const std::size_t first = rows.size();
            for (const LoadRow& row : step.rows)
                rows.push_back({row.record, step.exchange.step});
            for (const StepExchange::Swap& swap : step.exchange.swaps)
                swaps.emplace_back(first + std::size_t(swap.first), first + std::size_t(swap.second));
        }
    }
};

// A Paradox field stores an empty text as a blank, which is Null: written as
// such, the check that the new file reads back as written stays exact.
void blankAsNull(px::Value& value)
{
    if (value.kind == px::Value::Kind::Text && value.text.empty())
        value = px::Value::null();
}

px::Value whichLoadValue(const QString& text)
{
    return px::Value::ofText(text.toStdString());
}

}  // namespace

std::vector<px::Record> ExchangedRecords(std::vector<px::Record> records,
                                         const std::vector<RenumberLoad::StepReport>& steps)
{
    const ExchangedOrder order(records.size(), steps);
    std::vector<px::Record> out;
    out.reserve(order.rows.size());
    // Each record goes to one place: it is moved, not copied.
    for (const ExchangedOrder::Row& row : order.rows) {
        out.push_back(std::move(records[row.record]));
        if (row.step >= 0)
            out.back()[kStep] = px::Value::ofInteger(row.step);
    }
    for (const auto& [position, text] : order.whichLoad)
        out[position][kValue] = whichLoadValue(*text);
    for (const auto& [first, second] : order.swaps) {
        std::swap(out[first][kParameterName], out[second][kParameterName]);
        std::swap(out[first][kValue], out[second][kValue]);
    }
    for (std::size_t r = 0; r < out.size(); ++r)
        if (order.rows[r].step >= 0)
            blankAsNull(out[r][kValue]);
    return out;
}

std::optional<std::vector<std::uint8_t>> ExchangedStoredRecords(const px::StoredRecords& stored,
                                                                const std::vector<RenumberLoad::StepReport>& steps)
{
    const px::TableInfo& info = stored.info();
    if (info.keyed || info.fields.size() <= std::size_t(kValue) || !stored.writeBackAsStored())
        return std::nullopt;
    const ExchangedOrder order(stored.count(), steps);
    const std::size_t size = std::size_t(stored.recordSize());
    std::vector<std::uint8_t> out(order.rows.size() * size);
    const auto field = [&](std::size_t position, int column) {
        const int length = px::FieldCodec::storageSize(info.fields[std::size_t(column)]);
        return std::span<std::uint8_t>(out.data() + position * size + stored.fieldOffset(std::size_t(column)),
                                       std::size_t(length));
    };
    // A text written back blank is Null already: blankAsNull has nothing to do here.
    try {
        for (std::size_t r = 0; r < order.rows.size(); ++r) {
            const ExchangedOrder::Row& row = order.rows[r];
            std::memcpy(out.data() + r * size, stored.record(row.record), size);
            if (row.step >= 0)
                stored.codec().encode(info.fields[kStep], px::Value::ofInteger(row.step), field(r, kStep));
        }
        for (const auto& [position, text] : order.whichLoad)
            stored.codec().encode(info.fields[kValue], whichLoadValue(*text), field(position, kValue));
    } catch (const px::ParadoxError&) {
        return std::nullopt;  // the rewrite of the records fails, with its own message
    }
    for (const auto& [first, second] : order.swaps) {
        for (const int column : {kParameterName, kValue}) {
            const std::span<std::uint8_t> a = field(first, column), b = field(second, column);
            std::swap_ranges(a.begin(), a.end(), b.begin());
        }
    }
    return out;
}

}  // namespace korvix::loadrenum
