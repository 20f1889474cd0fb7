#include "cpk/qa/StationList.h"

#include "app/shares/SharePath.h"
#include "cpk/qa/NameSpelling.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/qa/StationAccess.h"
#include "tsdb/DataError.h"
#include "tsdb/RecordSet.h"

namespace korvix::StationList {

using tsdb::Connection;
using tsdb::DataError;
using tsdb::RecordSet;

namespace {

constexpr int kLabelPosition = 3;

}  // namespace

std::vector<Station> stations()
{
    std::vector<Station> result;
    Connection qa;
    QaDatabase::open(qa);
    RecordSet rs;
    rs.open(QStringLiteral("Select * from TestInfor"), qa);
    for (int i = 0; i < rs.recordCount() && !rs.eof(); ++i) {
        result.push_back({rs.field(QStringLiteral("IP")).toTextOrEmpty(),
                          rs.fieldCount() > kLabelPosition ? rs.field(kLabelPosition).toTextOrEmpty() : QString()});
        rs.moveNext();
    }
    return result;
}

QString addressProblem(const QString& address)
{
    if (address.isEmpty())
        return QStringLiteral("the station address is empty");
    QString why;
    if (!SharePath::forStation(address, QString::fromLatin1(StationAccess::kTestSystemShare), &why))
        return why.isEmpty() ? QStringLiteral("\"%1\" is not a station address").arg(address) : why;
    return QString();
}

QString labelProblem(const QString& label)
{
    if (label.contains(QLatin1Char(']')))
        return QStringLiteral("the label \"%1\" holds a \"]\", which would become part of the address").arg(label);
    if (label.contains(QLatin1Char('\n')) || label.contains(QLatin1Char('\r')))
        return QStringLiteral("the label holds a line break");
    return QString();
}

QString labelColumn(Connection& qa)
{
    const QStringList columns = QaDatabase::columnsOf(qa, QString::fromLatin1(QaDatabase::kStationTable));
    if (columns.size() <= kLabelPosition)
        throw DataError(QStringLiteral("The station list TestInfor has the columns %1; the label needs a column "
                                       "at position %2")
                            .arg(columns.join(QStringLiteral(", ")))
                            .arg(kLabelPosition));
    return columns.at(kLabelPosition);
}

QString listedSpelling(Connection& qa, const QString& address)
{
    return NameSpelling::storedSpelling(QaDatabase::firstColumnTexts(qa, QStringLiteral("SELECT IP FROM TestInfor")),
                                        address);
}

void add(const QString& address, const QString& label)
{
    if (const QString problem = addressProblem(address); !problem.isEmpty())
        throw DataError(problem);
    if (const QString problem = labelProblem(label); !problem.isEmpty())
        throw DataError(problem);
    Connection qa;
    QaDatabase::open(qa);
    // The check and the insert in one write transaction, so that two
    // engineers adding the same station list it once.
    qa.beginTransaction();
    try {
        if (const QString listed = listedSpelling(qa, address); !listed.isEmpty())
            throw DataError(QStringLiteral("the station %1 is listed already").arg(listed));
        qa.execute(QStringLiteral("INSERT INTO TestInfor (IP, %1) VALUES (?, ?)")
                       .arg(tsdb::quoteIdentifier(labelColumn(qa))),
                   {address, label});
        qa.commitTransaction();
    } catch (...) {
        qa.rollbackTransaction();
        throw;
    }
}

QString removeRows(Connection& qa, const QString& address)
{
    const QString listed = listedSpelling(qa, address);
    if (!listed.isEmpty())
        qa.execute(QStringLiteral("DELETE FROM TestInfor WHERE IP = ?"), {listed});
    return listed;
}

}  // namespace korvix::StationList
