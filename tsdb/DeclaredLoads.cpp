/*
 * Finds the number of loads a program declares, either by a query on its folder or by a scan of
 * the table already in memory. Both paths take the first step-0 row named TOTAL_LOAD_NO and pass
 * its value to declaredBy(), so they yield the same three outcomes: no row, a row without a usable
 * number, or a count. describe() words each of them.
 */
#include "tsdb/DeclaredLoads.h"

#include "tsdb/LoadNumberText.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/RecordSet.h"
#include "tsdb/StoredValue.h"
#include "tsdb/WholeTable.h"

namespace korvix::tsdb {
namespace {

const QString kTotalLoads = QStringLiteral("TOTAL_LOAD_NO");

// What the TOTAL_LOAD_NO row found declares; `value` nullopt when the table
// has no Value column.
DeclaredLoads declaredBy(const std::optional<FieldValue>& value)
{
    // A stored "abc" gives present and the text but no count, which lets describe() quote the bad
    // value.
    DeclaredLoads loads;
    loads.present = true;
    if (!value)
        return loads;  // a table without a Value column declares no number
    loads.text = value->toTextOrEmpty();
    loads.count = ParseLoadNumber(loads.text);
    return loads;
}

}  // namespace

QString DeclaredLoads::describe(const QString& program) const
{
    // A count is set only along with `present`, so testing it first leaves the unreadable value
    // for the next case.
    if (count)
        return QStringLiteral("%1 has %2 loads (TOTAL_LOAD_NO)").arg(program).arg(*count);
    if (present)
        return QStringLiteral("%1 has the number of loads (TOTAL_LOAD_NO) \"%2\", which is not a number")
            .arg(program, text);
    return QStringLiteral("%1 has no number of loads (TOTAL_LOAD_NO)").arg(program);
}

DeclaredLoads ReadDeclaredLoads(Connection& connection)
{
    RecordSet rows;
    rows.open(QStringLiteral("Select * from [4100_Func_DataValue.DB] "
                             "where [Test Step Index] = 0 and [Parameter Name] = ?"),
              connection, CursorType::Static, LockType::ReadOnly, {kTotalLoads});
    if (rows.eof())
        return {};
    // The column is taken by position, which relies on "Select *" keeping the table's own order.
    return declaredBy(rows.fieldCount() <= DataValueColumns::kValue ? std::nullopt
                                                                    : std::optional(rows.field(DataValueColumns::kValue)));
}

DeclaredLoads DeclaredLoadsIn(const WholeTable& values)
{
    if (values.columnCount() <= std::size_t(DataValueColumns::kParameterName))
        return {};
    const std::string name = kTotalLoads.toStdString();
    for (std::size_t r = 0; r < values.recordCount(); ++r) {
        // Passed over before its text is compared below.
        if (!values.holdsText(r, DataValueColumns::kParameterName))
            continue;
        const auto stepNumber = FieldValueOf(values.value(r, DataValueColumns::kStep)).storedNumber();
        // A step that yields no number is not taken for 0; the row is skipped.
        if (!stepNumber || *stepNumber != 0.0 || values.value(r, DataValueColumns::kParameterName).text != name)
            continue;
        return declaredBy(values.columnCount() <= std::size_t(DataValueColumns::kValue)
                              ? std::nullopt
                              : std::optional(FieldValueOf(values.value(r, DataValueColumns::kValue))));
    }
    return {};
}

}  // namespace korvix::tsdb
