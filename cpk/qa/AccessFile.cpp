#include "cpk/qa/AccessFile.h"
#include "cpk/qa/NameSpelling.h"

#include "app/DisplayText.h"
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

    // What was written since the last call, its lines joined. The capture
    // goes on, so that each table's messages are told apart.
    QString text()
    {
        std::fflush(stderr);
        QByteArray said;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::pread(m_file.handle(), buffer, sizeof buffer, m_taken);
            if (n <= 0)
                break;
            said.append(buffer, n);
            m_taken += n;
        }
        // A damaged page repeats the same warning for every row on it.
        QStringList lines;
        for (const QString& line : QString::fromLocal8Bit(said).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (const QString simple = line.simplified(); !simple.isEmpty() && !lines.contains(simple))
                lines << simple;
        }
        return oneLine(lines.join(QStringLiteral("; ")));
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
    off_t m_taken = 0;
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

// What mdbtools makes of a damaged table is refused naming the table: its
// columns must all be read, and its rows must be as many as it declares (a
// cut page chain reads as fewer).
AccessTable readTable(MdbTableDef* table, const QString& file, StandardErrorCapture& messages)
{
    AccessTable result;
    result.name = QString::fromUtf8(table->name);
    const auto damaged = [&](const QString& what, QString said = QString()) {
        said += messages.text();
        return DataError(QStringLiteral("The table %1 of %2 is damaged: %3%4")
                             .arg(escapedName(result.name), file, what,
                                  said.isEmpty() ? QString() : QStringLiteral(" (") + said + ')'));
    };
    const GPtrArray* columns = mdb_read_columns(table);
    const unsigned count = table->num_cols;
    if (!columns || columns->len != count || count == 0)
        throw damaged(QStringLiteral("its columns cannot be read"));
    mdb_rewind_table(table);
    std::vector<QByteArray> buffers(count, QByteArray(MDB_BIND_SIZE, '\0'));
    std::vector<int> lengths(count, 0);
    std::vector<int> types(count, 0);
    for (unsigned c = 0; c < count; ++c) {
        const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(columns, c));
        if (!column)
            throw damaged(QStringLiteral("its columns cannot be read"));
        result.columns << QString::fromUtf8(column->name);
        types[c] = column->col_type;
        if (types[c] == MDB_OLE || types[c] == MDB_BINARY || types[c] == MDB_COMPLEX)
            throw DataError(QStringLiteral("The column %1 of the table %2 holds binary data, which cannot be "
                                           "imported")
                                .arg(escapedName(result.columns.last()), escapedName(result.name)));
        if (mdb_bind_column(table, int(c) + 1, buffers[c].data(), &lengths[c]) < 0)
            throw damaged(QStringLiteral("its column %1 cannot be read").arg(escapedName(result.columns.last())));
    }
    const std::size_t declared = table->num_rows;
    while (mdb_fetch_row(table)) {
        if (result.rows.size() == declared)
            throw damaged(QStringLiteral("it holds more rows than the %1 it declares").arg(declared));
        QVariantList row;
        row.reserve(int(count));
        for (unsigned c = 0; c < count; ++c)
            row << valueOf(buffers[c].constData(), lengths[c], types[c]);
        result.rows.push_back(std::move(row));
    }
    if (result.rows.size() != declared)
        throw damaged(QStringLiteral("%1 of the %2 rows it declares could be read").arg(result.rows.size()).arg(declared));
    if (const QString said = messages.text(); !said.isEmpty())
        throw damaged(QStringLiteral("mdbtools reported a fault"), said);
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
    if (const QString said = messages.text(); !said.isEmpty())
        throw DataError(QStringLiteral("The table catalogue MSysObjects of %1 is damaged: %2").arg(file, said));

    std::vector<std::optional<AccessTable>> tables;
    for (const QString& name : names) {
        std::optional<AccessTable> found;
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (!entry || entry->object_type != MDB_TABLE
                || !NameSpelling::sameName(name, QString::fromUtf8(entry->object_name)))
                continue;
            const std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
            if (!table) {
                const QString said = messages.text();
                throw DataError(QStringLiteral("The table %1 of %2 is damaged: its definition cannot be read%3")
                                    .arg(name, file, said.isEmpty() ? QString() : QStringLiteral(" (") + said + ')'));
            }
            found = readTable(table.get(), file, messages);
            break;
        }
        tables.push_back(std::move(found));
    }
    return tables;
}

}  // namespace korvix
