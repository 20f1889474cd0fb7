#include "cpk/qa/AccessFile.h"
#include "cpk/qa/NameSpelling.h"

#include "tsdb/DataError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <mdbtools.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace korvix {
namespace {

using tsdb::DataError;

// mdbtools reports its problems on standard error; they are taken into the
// one message the command prints instead.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_saved >= 0)
            ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // What was written meanwhile, its lines joined.
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll()).simplified();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

struct HandleCloser {
    void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
struct TableFreer {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

QVariant valueOf(const char* text, int length, int type)
{
    if (length <= 0)
        return QVariant();
    const QString value = QString::fromUtf8(text, length);
    bool ok = false;
    switch (type) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: {
        const qlonglong number = value.toLongLong(&ok);
        return ok ? QVariant(number) : QVariant(value);
    }
    case MDB_FLOAT:
    case MDB_DOUBLE: {
        const double number = value.toDouble(&ok);
        return ok ? QVariant(number) : QVariant(value);
    }
    default:
        return value;
    }
}

AccessTable readTable(MdbTableDef* table)
{
    AccessTable result;
    result.name = QString::fromUtf8(table->name);
    mdb_read_columns(table);
    mdb_rewind_table(table);
    const unsigned count = table->num_cols;
    std::vector<QByteArray> buffers(count, QByteArray(MDB_BIND_SIZE, '\0'));
    std::vector<int> lengths(count, 0);
    std::vector<int> types(count, 0);
    for (unsigned c = 0; c < count; ++c) {
        const auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        result.columns << QString::fromUtf8(column->name);
        types[c] = column->col_type;
        if (types[c] == MDB_OLE || types[c] == MDB_BINARY || types[c] == MDB_COMPLEX)
            throw DataError(QStringLiteral("The column %1 of the table %2 holds binary data, which cannot be "
                                           "imported")
                                .arg(result.columns.last(), result.name));
        mdb_bind_column(table, int(c) + 1, buffers[c].data(), &lengths[c]);
    }
    while (mdb_fetch_row(table)) {
        QVariantList row;
        row.reserve(int(count));
        for (unsigned c = 0; c < count; ++c)
            row << valueOf(buffers[c].constData(), lengths[c], types[c]);
        result.rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace

std::vector<std::optional<AccessTable>> ReadAccessTables(const QString& file, const QStringList& names)
{
    const QFileInfo info(file);
    if (!info.isFile())
        throw DataError(QStringLiteral("%1 is not a file").arg(file));
    if (!info.isReadable())
        throw DataError(QStringLiteral("%1 cannot be read").arg(file));

    StandardErrorCapture messages;
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    const std::unique_ptr<MdbHandle, HandleCloser> mdb(mdb_open(path.constData(), MDB_NOFLAGS));
    const auto unreadable = [&] {
        const QString said = messages.text();
        return DataError(QStringLiteral("%1 cannot be read as an Access database%2")
                             .arg(file, said.isEmpty() ? QString() : QStringLiteral(" (") + said + ')'));
    };
    if (!mdb)
        throw unreadable();
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw unreadable();

    std::vector<std::optional<AccessTable>> tables;
    for (const QString& name : names) {
        std::optional<AccessTable> found;
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (entry->object_type != MDB_TABLE
                || !NameSpelling::sameName(name, QString::fromUtf8(entry->object_name)))
                continue;
            const std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
            if (!table)
                throw unreadable();
            found = readTable(table.get());
            break;
        }
        tables.push_back(std::move(found));
    }
    if (const QString said = messages.text(); !said.isEmpty())
        throw DataError(QStringLiteral("%1 is damaged: %2").arg(file, said));
    return tables;
}

}  // namespace korvix
