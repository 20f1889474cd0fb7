#include "loadrenum/ValueRows.h"

#include "tsdb/ProgramTableLayout.h"
#include "tsdb/StoredValue.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace korvix::loadrenum {
namespace {

using tsdb::FieldValueOf;
using tsdb::DataValueColumns::kLoadNo;
using tsdb::DataValueColumns::kParameterName;
using tsdb::DataValueColumns::kStep;
using tsdb::DataValueColumns::kValue;

// `Load No` not 0: Null is no load row, and a text is never equal to 0.
bool isLoadRow(const px::Value& loadNo)
{
    if (loadNo.isNull())
        return false;
    const auto number = NumberIn(loadNo);
    return !number || *number != 0.0;
}

// FieldValueOf(value).toInt() and .toText(), without a variant for the
// kinds the table stores; any other kind converts (or fails) as that does.
int wholeNumber(const px::Value& value)
{
    if (value.kind == px::Value::Kind::Integer && value.integer >= INT_MIN && value.integer <= INT_MAX)
        return int(value.integer);
    return FieldValueOf(value).toInt();
}

QString text(const px::Value& value)
{
    if (value.kind == px::Value::Kind::Text)
        return QString::fromUtf8(value.text.data(), qsizetype(value.text.size()));
    return FieldValueOf(value).toText();
}

}  // namespace

std::optional<double> NumberIn(const px::Value& value)
{
    // What FieldValueOf(value).storedNumber() gives, without the variant.
    using K = px::Value::Kind;
    if (value.kind == K::Integer || value.kind == K::Logical)
        return double(value.integer);
    if (value.kind == K::Real && std::isfinite(value.real))
        return value.real;
    return std::nullopt;
}

std::vector<std::vector<std::size_t>> LoadRowsByStep(const tsdb::WholeTable& table, int lastStep)
{
    std::vector<std::vector<std::size_t>> steps(std::size_t(std::max(lastStep, -1) + 1));
    if (table.columnCount() <= std::size_t(kLoadNo))
        return steps;
    for (std::size_t r = 0; r < table.recordCount(); ++r) {
        if (!isLoadRow(table.value(r, kLoadNo)))
            continue;
        const auto step = NumberIn(table.value(r, kStep));
        if (step && *step >= 0.0 && *step <= double(lastStep) && *step == std::floor(*step))
            steps[std::size_t(*step)].push_back(r);
    }
    return steps;
}

PlacePositions PlacePositions::of(const tsdb::WholeTable& table)
{
    return {table.columnPosition(QStringLiteral("Show_Page")), table.columnPosition(QStringLiteral("Show_Page_Index"))};
}

LoadRow ReadLoadRow(const tsdb::WholeTable& table, std::size_t record, PlacePositions positions)
{
    // Positions 1 to 5 but the name, each read once: a Null there is an
    // error, before anything is written.
    std::array<std::optional<int>, std::size_t(kLoadNo) + 1> read;
    for (int p = 1; p <= kLoadNo; ++p) {
        if (p != kParameterName)
            read[std::size_t(p)] = wholeNumber(table.value(record, std::size_t(p)));
    }
    const auto number = [&](int column) {
        const bool wasRead = column >= 0 && column <= kLoadNo && read[std::size_t(column)];
        return wasRead ? *read[std::size_t(column)] : wholeNumber(table.value(record, std::size_t(column)));
    };
    LoadRow row;
    row.record = record;
    row.page = number(positions.page);
    row.place = number(positions.place);
    row.loadNo = number(kLoadNo);
    // A text field converts when its row is exchanged (ReadLoadRowTexts),
    // as most are not; a field of any other kind converts here, so that one
    // that cannot (a Null name) fails before anything is written.
    if (!table.holdsText(record, kParameterName))
        row.name = text(table.value(record, kParameterName));
    if (!table.isNull(record, kValue) && !table.holdsText(record, kValue))
        row.value = text(table.value(record, kValue));
    return row;
}

void ReadLoadRowTexts(const tsdb::WholeTable& table, LoadRow& row)
{
    if (table.holdsText(row.record, kParameterName))
        row.name = text(table.value(row.record, kParameterName));
    if (table.holdsText(row.record, kValue))
        row.value = text(table.value(row.record, kValue));
}

}  // namespace korvix::loadrenum
