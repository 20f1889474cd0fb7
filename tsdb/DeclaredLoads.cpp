#include "tsdb/DeclaredLoads.h"

#include "tsdb/LoadNumberText.h"
#include "tsdb/ProgramTableLayout.h"
#include "tsdb/RecordSet.h"

namespace korvix::tsdb {

QString DeclaredLoads::describe(const QString& program) const
{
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
              connection, CursorType::Static, LockType::ReadOnly, {QStringLiteral("TOTAL_LOAD_NO")});
    DeclaredLoads loads;
    if (rows.eof())
        return loads;
    loads.present = true;
    if (rows.fieldCount() <= DataValueColumns::kValue)
        return loads;  // a table without a Value column declares no number
    loads.text = rows.field(DataValueColumns::kValue).toTextOrEmpty();
    loads.count = ParseLoadNumber(loads.text);
    return loads;
}

}  // namespace korvix::tsdb
