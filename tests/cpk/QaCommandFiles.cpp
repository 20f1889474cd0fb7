#include "QaCommandFiles.h"

#include "app/AppPaths.h"
#include "cpk/qa/QaDatabase.h"
#include "tsdb/RecordSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvix::test {

std::vector<QStringList> qaRows(const QString& sql)
{
    std::vector<QStringList> rows;
    tsdb::Connection qa;
    QaDatabase::open(qa);
    tsdb::RecordSet rs;
    rs.open(sql, qa);
    for (int r = 0; r < rs.recordCount() && !rs.eof(); ++r) {
        QStringList row;
        for (int f = 0; f < rs.fieldCount(); ++f)
            row << (rs.field(f).isNull() ? QStringLiteral("<null>") : rs.field(f).toText());
        rows.push_back(row);
        rs.moveNext();
    }
    return rows;
}

int cachedRowCount(const QString& program)
{
    tsdb::Connection qa;
    QaDatabase::open(qa);
    if (!QaDatabase::hasTable(qa, QStringLiteral("TPInformation")))
        return 0;
    tsdb::RecordSet rs;
    rs.open(QStringLiteral("SELECT count(*) FROM TPInformation WHERE TPName = ?"), qa, tsdb::CursorType::Static,
            tsdb::LockType::ReadOnly, {program});
    return rs.field(0).toInt();
}

QByteArray qaFileBytes()
{
    QByteArray bytes;
    const QFileInfo file(AppPaths::qaDatabaseFile());
    const QStringList names = file.dir().entryList({file.fileName() + QLatin1Char('*')}, QDir::Files);
    for (const QString& name : names) {
        QFile f(file.dir().filePath(name));
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll();
    }
    return bytes;
}

}  // namespace korvix::test
