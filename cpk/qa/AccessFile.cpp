#include "cpk/qa/AccessFile.h"

#include "app/InstalledFunction.h"
#include "cpk/qa/AccessReader.h"
#include "tsdb/DataError.h"

namespace korvix {

void setAccessOpener(AccessOpener opener)
{
    installedFunction<AccessOpener>() = opener;
}

AccessOpener accessOpener()
{
    return installedFunction<AccessOpener>();
}

AccessFile::AccessFile(const QString& file)
{
    const AccessOpener open = accessOpener();
    if (!open)
        throw tsdb::DataError(QStringLiteral("%1 cannot be read: this run reads no Access files").arg(file));
    m_reader = open(file);
}

AccessFile::~AccessFile() = default;

std::unique_ptr<AccessTableRows> AccessFile::openTable(const QString& name)
{
    return m_reader->openTable(name);
}

AccessTable ReadWholeTable(AccessTableRows& table)
{
    AccessTable result;
    result.name = table.name();
    result.columns = table.columns();
    table.rewind();
    QVariantList row;
    while (table.next(row))
        result.rows.push_back(row);
    return result;
}

}  // namespace korvix
