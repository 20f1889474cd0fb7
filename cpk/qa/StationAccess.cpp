#include "cpk/qa/StationAccess.h"

#include "app/shares/SecretStore.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/RecordSet.h"

namespace korvix::StationAccess {

QString LookUpStationPassword(const QString& address)
{
    if (const auto secret = SecretStore::lookUp(SecretStore::Kind::StationShare, address))
        return *secret;
    // The QA file keeps its Password column for rows written elsewhere; the
    // tool itself never writes a password there.
    tsdb::Connection connection;
    QaDatabase::open(connection);
    tsdb::RecordSet rs;
    rs.open(QStringLiteral("Select * from TestInfor Where IP = ?"), connection, tsdb::CursorType::Static,
            tsdb::LockType::ReadOnly, {address});
    QString password;
    if (rs.recordCount() > 0 && rs.fieldPosition(QStringLiteral("Password")) >= 0)
        password = rs.field(QStringLiteral("Password")).toTextOrEmpty();
    rs.close();
    connection.close();
    return password;
}

}  // namespace korvix::StationAccess
