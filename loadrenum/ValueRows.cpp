#include "loadrenum/ValueRows.h"

#include "tsdb/ProgramTableLayout.h"
#include "tsdb/StoredValue.h"

#include <algorithm>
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
    for (std::size_t r = 0; r < table.records.size(); ++r) {
        const px::Record& record = table.records[r];
        if (record.size() <= std::size_t(kLoadNo) || !isLoadRow(record[kLoadNo]))
            continue;
        const auto step = NumberIn(record[kStep]);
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
    const px::Record& fields = table.records[record];
    for (int p = 1; p <= kLoadNo; ++p) {
        if (p != kParameterName)
            (void)wholeNumber(fields[std::size_t(p)]);  // a Null here is an error, before anything is written
    }
    LoadRow row;
    row.record = record;
    row.page = wholeNumber(fields[std::size_t(positions.page)]);
    row.place = wholeNumber(fields[std::size_t(positions.place)]);
    row.loadNo = wholeNumber(fields[kLoadNo]);
    // A text field converts when its row is exchanged (ReadLoadRowTexts),
    // as most are not; a field of any other kind converts here, so that one
    // that cannot (a Null name) fails before anything is written.
    if (fields[kParameterName].kind != px::Value::Kind::Text)
        row.name = text(fields[kParameterName]);
    if (!fields[kValue].isNull() && fields[kValue].kind != px::Value::Kind::Text)
        row.value = text(fields[kValue]);
    return row;
}

void ReadLoadRowTexts(const tsdb::WholeTable& table, LoadRow& row)
{
    const px::Record& fields = table.records[row.record];
    if (fields[kParameterName].kind == px::Value::Kind::Text)
        row.name = text(fields[kParameterName]);
    if (fields[kValue].kind == px::Value::Kind::Text)
        row.value = text(fields[kValue]);
}

}  // namespace korvix::loadrenum
