#include "loadrenum/ExchangedTable.h"

#include "tsdb/ProgramTableLayout.h"

#include <cstring>
#include <limits>
#include <map>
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

std::optional<px::PackedBlocks> ExchangedBlocks(px::StoredRecords& stored,
                                                const std::vector<RenumberLoad::StepReport>& steps)
{
    const px::TableInfo& info = stored.info();
    if (info.keyed || info.fields.size() <= std::size_t(kValue) || !stored.writeBackAsStored())
        return std::nullopt;
    const px::FieldCodec& codec = stored.codec();
    const auto encoded = [&](int column, const px::Value& value) {
        std::vector<std::uint8_t> bytes(std::size_t(px::FieldCodec::storageSize(info.fields[std::size_t(column)])));
        codec.encode(info.fields[std::size_t(column)], value, bytes);
        return bytes;
    };
    // Every field written is encoded before a record moves: one that its
    // field cannot hold leaves the records as they were read.
    std::map<int, std::vector<std::uint8_t>> stepBytes;
    std::vector<std::vector<std::uint8_t>> whichLoadBytes;
    const ExchangedOrder order(stored.count(), steps);
    try {
        for (const RenumberLoad::StepReport& step : steps)
            stepBytes.emplace(step.exchange.step, encoded(kStep, px::Value::ofInteger(step.exchange.step)));
        for (const auto& change : order.whichLoad)
            whichLoadBytes.push_back(encoded(kValue, whichLoadValue(*change.second)));
    } catch (const px::ParadoxError&) {
        return std::nullopt;  // the rewrite of the records fails, with its own message
    }

    const std::size_t size = std::size_t(stored.recordSize());
    const std::size_t count = order.rows.size();
    const auto offset = [&](std::size_t r) { return px::BlockPacker::recordOffset(r, int(size), info.blockSize); };
    // Where the file holds its records as packed blocks, the new records
    // take the same places: they are moved within the file's bytes.
    const std::size_t firstBlockAt = count > 0 ? stored.recordAt(0) - offset(0) : 0;
    bool inPlace = count == stored.count();
    for (std::size_t r = 0; inPlace && r < count; ++r)
        inPlace = stored.recordAt(r) == firstBlockAt + offset(r);
    // The original's records, packed: never more blocks than it had, which
    // the writer checks against what the table can address.
    constexpr int kMostBlocks = std::numeric_limits<int>::max();
    px::PackedBlocks out;
    if (inPlace) {
        // Each cycle of the order moves through one spare record.
        std::vector<std::uint8_t> file = stored.takeFile();
        std::vector<std::uint8_t> spare(size);
        std::vector<bool> placed(count, false);
        const auto at = [&](std::size_t r) { return file.data() + firstBlockAt + offset(r); };
        for (std::size_t first = 0; first < count; ++first) {
            if (placed[first] || order.rows[first].record == first) {
                placed[first] = true;
                continue;
            }
            std::memcpy(spare.data(), at(first), size);
            std::size_t r = first;
            while (order.rows[r].record != first) {
                std::memcpy(at(r), at(order.rows[r].record), size);
                placed[r] = true;
                r = order.rows[r].record;
            }
            std::memcpy(at(r), spare.data(), size);
            placed[r] = true;
        }
        out = px::BlockPacker::layout(std::move(file), firstBlockAt, count, int(size), info.blockSize, kMostBlocks);
    } else {
        out = px::BlockPacker::layout({}, 0, count, int(size), info.blockSize, kMostBlocks);
        for (std::size_t r = 0; r < count; ++r)
            std::memcpy(out.bytes.data() + offset(r), stored.record(order.rows[r].record), size);
    }

    const auto field = [&](std::size_t r, int column) {
        return out.bytes.data() + out.start + offset(r) + stored.fieldOffset(std::size_t(column));
    };
    for (std::size_t r = 0; r < count; ++r) {
        if (order.rows[r].step < 0)
            continue;
        const std::vector<std::uint8_t>& bytes = stepBytes.at(order.rows[r].step);
        std::memcpy(field(r, kStep), bytes.data(), bytes.size());
    }
    for (std::size_t c = 0; c < order.whichLoad.size(); ++c)
        std::memcpy(field(order.whichLoad[c].first, kValue), whichLoadBytes[c].data(), whichLoadBytes[c].size());
    for (const auto& [first, second] : order.swaps) {
        for (const int column : {kParameterName, kValue}) {
            const std::size_t length = std::size_t(px::FieldCodec::storageSize(info.fields[std::size_t(column)]));
            std::swap_ranges(field(first, column), field(first, column) + length, field(second, column));
        }
    }
    // A text written back blank is Null already: blankAsNull has nothing to do here.
    return out;
}

}  // namespace korvix::loadrenum
