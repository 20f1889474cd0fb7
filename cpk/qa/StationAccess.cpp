#include "cpk/qa/StationAccess.h"

#include "app/shares/SecretStore.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/qa/StationList.h"
#include "tsdb/RecordSet.h"

namespace korvix::StationAccess {

QString LookUpStationPassword(const QString& address)
{
    if (const auto secret = SecretStore::lookUp(SecretStore::Kind::StationShare, address))
        return *secret;
    tsdb::Connection connection;
    QaDatabase::open(connection);
    // A host name is the same whatever its case: "//ATS-02/Ventrelo" is the
    // station listed as ats-02, whose password is kept under that spelling.
    const QString listed = StationList::listedSpelling(connection, address);
    if (!listed.isEmpty() && listed != address) {
        if (const auto secret = SecretStore::lookUp(SecretStore::Kind::StationShare, listed))
            return *secret;
    }
    // The QA file keeps its Password column for rows written elsewhere; the
    // tool itself never writes a password there.
    tsdb::RecordSet rs;
    rs.open(QStringLiteral("Select * from TestInfor Where IP = ?"), connection, tsdb::CursorType::Static,
            tsdb::LockType::ReadOnly, {listed.isEmpty() ? address : listed});
    QString password;
    if (rs.recordCount() > 0 && rs.fieldPosition(QStringLiteral("Password")) >= 0)
        password = rs.field(QStringLiteral("Password")).toTextOrEmpty();
    rs.close();
    connection.close();
    return password;
}

}  // namespace korvix::StationAccess
