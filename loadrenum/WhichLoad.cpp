#include "loadrenum/WhichLoad.h"

#include "loadrenum/ValueRows.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/StoredValue.h"

#include <QLocale>
#include <cmath>

namespace korvix::loadrenum {
namespace {

using tsdb::FieldValueOf;
namespace column = tsdb::DataValueColumns;

// Matched as the test plan looks the value up: any name containing it, as
// a LIKE pattern ('_' is any one character).
const QString kNamePattern = QStringLiteral("Which_Load");

// LIKE's comparison: ASCII letters in either case, every other character as it is.
bool sameLetter(QChar a, QChar b)
{
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    return lower(a.unicode()) == lower(b.unicode());
}

}  // namespace

std::optional<QString> ExchangedWhichLoad(const QString& stored, int oldLoad, int newLoad)
{
    bool ok = false;
    const double number = QLocale::c().toDouble(stored.trimmed(), &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    if (number == double(oldLoad))
        return QString::number(newLoad);
    if (number == double(newLoad))
        return QString::number(oldLoad);
    return std::nullopt;
}

bool NamesWhichLoad(const QString& name)
{
    const qsizetype length = kNamePattern.size();
    for (qsizetype at = 0; at + length <= name.size(); ++at) {
        qsizetype k = 0;
        while (k < length && (kNamePattern[k] == QLatin1Char('_') || sameLetter(name[at + k], kNamePattern[k])))
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

std::vector<WhichLoadChange> PlanWhichLoad(const tsdb::WholeTable& table, int lastStep, int oldLoad, int newLoad)
{
    std::vector<WhichLoadChange> changes;
    if (table.columnCount() <= std::size_t(column::kValue))
        return changes;
    for (std::size_t r = 0; r < table.recordCount(); ++r) {
        // The numbers first: they decode without a copy.
        const px::Value stepValue = table.value(r, column::kStep);
        const auto step = NumberIn(stepValue);
        const auto loadNo = NumberIn(table.value(r, column::kLoadNo));
        if (!step || *step < 1.0 || *step > double(lastStep) || loadNo != 0.0 || table.isNull(r, column::kValue))
            continue;
        const tsdb::FieldValue name = FieldValueOf(table.value(r, column::kParameterName));
        if (name.isNull() || !NamesWhichLoad(name.toText()))
            continue;
        const QString stored = FieldValueOf(table.value(r, column::kValue)).toText();
        if (const auto after = ExchangedWhichLoad(stored, oldLoad, newLoad))
            changes.push_back({FieldValueOf(stepValue).toInt(), r, stored, *after});
    }
    return changes;
}

}  // namespace korvix::loadrenum
