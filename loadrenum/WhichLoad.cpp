#include "loadrenum/WhichLoad.h"

#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/RecordSet.h"

#include <QLocale>
#include <cmath>

namespace korvix::loadrenum {
namespace {

using tsdb::CursorType;
using tsdb::LockType;
using tsdb::RecordSet;

// Matched as the test plan looks the value up: any name containing it.
const QString kNamePattern = QStringLiteral("%Which_Load%");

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

std::vector<WhichLoadChange> PlanWhichLoad(tsdb::Connection& connection, int lastStep, int oldLoad, int newLoad)
{
    RecordSet rows;
    rows.open(QStringLiteral("Select rowid, [Test Step Index], [Value] from [4100_Func_DataValue.DB] "
                             "where [Test Step Index] between 1 and ? and [Load No] = 0 and [Parameter Name] like ?"),
              connection, CursorType::Static, LockType::ReadOnly, {lastStep, kNamePattern});
    std::vector<WhichLoadChange> changes;
    for (; !rows.eof(); rows.moveNext()) {
        if (rows.field(2).isNull())
            continue;
        const QString stored = rows.field(2).toText();
        if (const auto after = ExchangedWhichLoad(stored, oldLoad, newLoad))
            changes.push_back({rows.field(1).toInt(), rows.field(0).raw().toLongLong(), stored, *after});
    }
    return changes;
}

void WriteWhichLoad(tsdb::Connection& connection, const std::vector<WhichLoadChange>& changes)
{
    for (const WhichLoadChange& change : changes) {
        connection.execute(QStringLiteral("Update [4100_Func_DataValue.DB] set [Value] = ? "
                                          "where rowid = ? and [Test Step Index] = ? and [Load No] = 0 and [Value] = ?"),
                           {change.after, change.rowId, change.step, change.before});
        RecordSet check;
        check.open(QStringLiteral("Select [Value] from [4100_Func_DataValue.DB] where rowid = ?"), connection,
                   CursorType::Static, LockType::ReadOnly, {change.rowId});
        if (check.eof() || check.field(0).toTextOrEmpty() != change.after)
            throw tsdb::DataError(QStringLiteral("The Which_Load row of step %1 changed while the loads were "
                                                 "exchanged; nothing was written")
                                      .arg(change.step));
    }
}

}  // namespace korvix::loadrenum
