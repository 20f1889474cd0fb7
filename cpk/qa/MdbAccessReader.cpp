#include "cpk/qa/MdbAccessReader.h"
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
class MdbTableRows final : public AccessTableRows {
public:
    MdbTableRows(std::unique_ptr<MdbTableDef, TableFreer> table, const QString& file, StandardErrorCapture& messages)
        : m_table(std::move(table)), m_file(file), m_messages(messages)
    {
        m_name = QString::fromUtf8(m_table->name);
        const GPtrArray* columns = mdb_read_columns(m_table.get());
        const unsigned count = m_table->num_cols;
        if (!columns || columns->len != count || count == 0)
            throw damaged(QStringLiteral("its columns cannot be read"));
        m_buffers.assign(count, QByteArray(MDB_BIND_SIZE, '\0'));
        m_lengths.assign(count, 0);
        m_types.assign(count, 0);
        for (unsigned c = 0; c < count; ++c) {
            const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(columns, c));
            if (!column)
                throw damaged(QStringLiteral("its columns cannot be read"));
            m_columns << QString::fromUtf8(column->name);
            m_types[c] = column->col_type;
            if (m_types[c] == MDB_OLE || m_types[c] == MDB_BINARY || m_types[c] == MDB_COMPLEX)
                throw DataError(QStringLiteral("The column %1 of the table %2 holds binary data, which cannot be "
                                               "imported")
                                    .arg(escapedName(m_columns.last()), escapedName(m_name)));
            if (mdb_bind_column(m_table.get(), int(c) + 1, m_buffers[c].data(), &m_lengths[c]) < 0)
                throw damaged(QStringLiteral("its column %1 cannot be read").arg(escapedName(m_columns.last())));
        }
        rewind();
    }

    const QString& name() const override { return m_name; }
    const QStringList& columns() const override { return m_columns; }

    void rewind() override
    {
        mdb_rewind_table(m_table.get());
        m_read = 0;
        m_ended = false;
    }

    bool next(QVariantList& row) override
    {
        if (m_ended)
            return false;
        const std::size_t declared = m_table->num_rows;
        if (!mdb_fetch_row(m_table.get())) {
            m_ended = true;
            if (m_read != declared)
                throw damaged(QStringLiteral("%1 of the %2 rows it declares could be read").arg(m_read).arg(declared));
            if (const QString said = m_messages.text(); !said.isEmpty())
                throw damaged(QStringLiteral("mdbtools reported a fault"), said);
            return false;
        }
        if (m_read == declared) {
            m_ended = true;
            throw damaged(QStringLiteral("it holds more rows than the %1 it declares").arg(declared));
        }
        ++m_read;
        row.clear();
        row.reserve(int(m_buffers.size()));
        for (std::size_t c = 0; c < m_buffers.size(); ++c)
            row << valueOf(m_buffers[c].constData(), m_lengths[c], m_types[c]);
        return true;
    }

private:
    DataError damaged(const QString& what, QString said = QString()) const
    {
        said += m_messages.text();
        return DataError(QStringLiteral("The table %1 of %2 is damaged: %3%4")
                             .arg(escapedName(m_name), m_file, what,
                                  said.isEmpty() ? QString() : QStringLiteral(" (") + said + ')'));
    }

    std::unique_ptr<MdbTableDef, TableFreer> m_table;
    QString m_file;
    StandardErrorCapture& m_messages;
    QString m_name;
    QStringList m_columns;
    std::vector<QByteArray> m_buffers;
    std::vector<int> m_lengths;
    std::vector<int> m_types;
    std::size_t m_read = 0;
    bool m_ended = false;
};

// mdbtools reads a table's page map's first byte before it checks the map:
// a map it could not read would crash the first row's fetch.
bool hasReadablePageMap(const MdbTableDef& table)
{
    return table.usage_map && table.map_sz >= 1;
}

// The definition of the catalogue MSysObjects as mdb_read_catalog makes it
// at the catalogue's fixed page before it reads the catalogue row by row;
// null when it cannot be read. Read on its own first, so that its page map
// can be checked before mdbtools fetches a row.
std::unique_ptr<MdbTableDef, TableFreer> catalogueDefinition(MdbHandle* mdb)
{
    constexpr unsigned long kCataloguePage = 2;
    MdbCatalogEntry catalogue{};
    catalogue.mdb = mdb;
    catalogue.object_type = MDB_TABLE;
    catalogue.table_pg = kCataloguePage;
    std::snprintf(catalogue.object_name, sizeof catalogue.object_name, "%s", "MSysObjects");
    return std::unique_ptr<MdbTableDef, TableFreer>(mdb_read_table(&catalogue));
}

class MdbAccessReader final : public AccessReader {
public:
    explicit MdbAccessReader(const QString& file);
    std::unique_ptr<AccessTableRows> openTable(const QString& name) override;

private:
    QString m_file;
    StandardErrorCapture m_messages;
    std::unique_ptr<MdbHandle, HandleCloser> m_mdb;
};

MdbAccessReader::MdbAccessReader(const QString& file) : m_file(file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        throw DataError(QStringLiteral("%1 is not a file").arg(file));
    if (!info.isReadable())
        throw DataError(QStringLiteral("%1 cannot be read").arg(file));

    StandardErrorCapture& messages = m_messages;
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    m_mdb.reset(mdb_open(path.constData(), MDB_NOFLAGS));
    MdbHandle* mdb = m_mdb.get();
    const auto unreadable = [&] {
        const QString said = messages.text();
        return DataError(QStringLiteral("%1 cannot be read as an Access database%2")
                             .arg(file, said.isEmpty() ? QString() : QStringLiteral(" (") + said + ')'));
    };
    if (!mdb)
        throw unreadable();
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    if (const auto catalogue = catalogueDefinition(mdb); !catalogue)
        throw unreadable();
    else if (!hasReadablePageMap(*catalogue))
        throw DataError(QStringLiteral("The table catalogue MSysObjects of %1 is damaged: its page map cannot be read")
                            .arg(file));
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw unreadable();
    if (const QString said = messages.text(); !said.isEmpty())
        throw DataError(QStringLiteral("The table catalogue MSysObjects of %1 is damaged: %2").arg(file, said));
}

std::unique_ptr<AccessTableRows> MdbAccessReader::openTable(const QString& name)
{
    MdbHandle* mdb = m_mdb.get();
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!entry || entry->object_type != MDB_TABLE
            || !NameSpelling::sameName(name, QString::fromUtf8(entry->object_name)))
            continue;
        std::unique_ptr<MdbTableDef, TableFreer> table(mdb_read_table(entry));
        if (!table) {
            const QString said = m_messages.text();
            throw DataError(QStringLiteral("The table %1 of %2 is damaged: its definition cannot be read%3")
                                .arg(name, m_file, said.isEmpty() ? QString() : QStringLiteral(" (") + said + ')'));
        }
        if (!hasReadablePageMap(*table))
            throw DataError(QStringLiteral("The table %1 of %2 is damaged: its page map cannot be read")
                                .arg(name, m_file));
        return std::make_unique<MdbTableRows>(std::move(table), m_file, m_messages);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<AccessReader> OpenMdbAccessFile(const QString& file)
{
    return std::make_unique<MdbAccessReader>(file);
}

}  // namespace korvix
