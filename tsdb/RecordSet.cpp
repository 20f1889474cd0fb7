/*
 * Runs a query to its end, keeps the whole result in memory, and can append rows to the table it
 * came from. Each value is packed into a small cell, with text and bytes in a store beside it, and
 * reading and moving work on that copy alone. A new row goes through addNew, setField and update:
 * it waits outside the row count until savePending inserts it through the connection and then adds
 * it to the copy. All state sits in one Impl, which open and close replace whole, so nothing of an
 * earlier query remains.
 */
#include "tsdb/RecordSet.h"

#include "tsdb/DataError.h"
#include "tsdb/Statement.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvix::tsdb {
namespace {

// The table of "Select * from <table> [where …]", the only form that appends.
std::optional<QString> appendTable(const QString& sql)
{
    // The name must be followed by nothing, a semicolon or WHERE, so a query with a column list, a
    // join or a bare ORDER BY yields no table. The dot matches line breaks too, which lets the
    // WHERE part run over several lines.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+(\[[^\]]+\]|"(?:[^"]|"")+"|`[^`]+`|[A-Za-z0-9_$.]+)\s*(?:where\b.*)?;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto match = form.match(sql);
    if (!match.hasMatch())
        return std::nullopt;
    QString name = match.captured(1);
    if (name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char('`')))
        return name.mid(1, name.size() - 2);
    // A doubled quote inside a quoted name stands for one: "a""b" becomes a"b.
    if (name.startsWith(QLatin1Char('"')))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

// One stored value: numbers in place, text and bytes by index into their
// store, values a caller assigned to a saved new row kept as given.
struct Cell {
    // The kind tells which union member is valid: integer, real, or index for the last three. Text
    // and Bytes index the same store, Variant another.
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Bytes, Variant };
    union {
        qint64 integer;
        double real;
        std::size_t index;
    };
    Kind kind;
};

// Cells in fixed chunks: no allocation per row, and a large snapshot is
// never copied while it grows.
class CellStore {
public:
    void push(const Cell& cell)
    {
        if (m_next == m_end)
            grow();
        *m_next++ = cell;
    }
    // The high bits of the index pick the chunk, the low 12 the place in it: cell 5000 is in chunk
    // 1 at 904, as 5000 - 4096 = 904. There is no bounds check, so callers must stay within what
    // was pushed.
    const Cell& operator[](std::size_t i) const { return m_chunks[i >> kShift][i & kMask]; }

private:
    static constexpr std::size_t kShift = 12;
    static constexpr std::size_t kChunk = std::size_t(1) << kShift;
    static constexpr std::size_t kMask = kChunk - 1;

    void grow()
    {
        // The cells start uninitialised, which is sound because push writes each one before the
        // index can reach it. The chunks themselves stay where they are when the vector of
        // pointers reallocates.
        m_chunks.push_back(std::make_unique_for_overwrite<Cell[]>(kChunk));
        m_next = m_chunks.back().get();
        m_end = m_next + kChunk;
    }

    std::vector<std::unique_ptr<Cell[]>> m_chunks;
    Cell* m_next = nullptr;
    Cell* m_end = nullptr;
};

[[noreturn]] void noCurrentRow()
{
    throw DataError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                   "Requested operation requires a current record."));
}

[[noreturn]] void noSuchItem()
{
    throw DataError(QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal."));
}

}  // namespace

struct RecordSet::Impl {
    // Not owned, and null while the record set is closed. Saving a new row uses it, so the
    // connection must outlive the last addNew or update; reading rows does not need it.
    Connection* connection = nullptr;
    QString sql;
    LockType lock = LockType::ReadOnly;
    QStringList names;
    // Row after row, names.size() cells each, as SQLite gave them; a field
    // becomes a QVariant only when it is read.
    CellStore cells;
    std::deque<std::string> texts;  // text as UTF-8, and bytes
    std::deque<QVariant> variants;
    std::size_t rowCount = 0;
    // Equal to rowCount when past the last row. A row saved at that moment therefore becomes the
    // current one: with 0 rows and position 0, the first insert makes position 0 valid.
    std::size_t position = 0;
    std::optional<QVariantList> pending;  // the new row not yet saved

    // With 3 columns, row 2, column 1 is cell 2 * 3 + 1 = 7. This holds only while every row
    // pushes exactly names.size() cells.
    const Cell& at(std::size_t row, int column) const
    {
        return cells[row * std::size_t(names.size()) + std::size_t(column)];
    }

    QVariant cell(std::size_t row, int column) const
    {
        const Cell& c = at(row, column);
        switch (c.kind) {
        case Cell::Kind::Integer:
            return QVariant(c.integer);
        case Cell::Kind::Real:
            return QVariant(c.real);
        case Cell::Kind::Text: {
            const std::string& t = texts[c.index];
            return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
        }
        case Cell::Kind::Bytes: {
            // SQLite gives no pointer for an empty blob: a null byte array, as before.
            const std::string& b = texts[c.index];
            return QVariant(b.empty() ? QByteArray() : QByteArray(b.data(), qsizetype(b.size())));
        }
        case Cell::Kind::Variant:
            return variants[c.index];
        case Cell::Kind::Null:
            break;
        }
        return QVariant();
    }

    // Takes the statement's current row. Text and bytes are copied because SQLite's pointers last
    // only until the next step or conversion.
    void appendRow(sqlite3_stmt* statement, int columns)
    {
        for (int i = 0; i < columns; ++i) {
            // One column look-up per cell; the value accessors are cheap.
            sqlite3_value* v = sqlite3_column_value(statement, i);
            Cell c;
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                c.kind = Cell::Kind::Integer;
                c.integer = sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                c.kind = Cell::Kind::Real;
                c.real = sqlite3_value_double(v);
                break;
            case SQLITE_TEXT: {
                // The text is asked for before its length: sqlite3_value_text may convert the
                // value to UTF-8, and sqlite3_value_bytes then counts the converted form. The
                // length is passed on, so embedded zero bytes survive.
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                const int bytes = sqlite3_value_bytes(v);
                c.kind = Cell::Kind::Text;
                c.index = texts.size();
                texts.emplace_back(text ? text : "", std::size_t(bytes));
                break;
            }
            case SQLITE_BLOB: {
                const auto* blob = static_cast<const char*>(sqlite3_value_blob(v));
                const int bytes = sqlite3_value_bytes(v);
                c.kind = Cell::Kind::Bytes;
                c.index = texts.size();
                texts.emplace_back(blob ? blob : "", blob ? std::size_t(bytes) : 0);
                break;
            }
            default:
                c.kind = Cell::Kind::Null;
                c.integer = 0;
                break;
            }
            cells.push(c);
        }
        ++rowCount;
    }

    // Does nothing without a pending row. When the query's form names no table it throws before
    // the row is dropped, so the row stays pending; a failed INSERT loses it.
    void savePending()
    {
        if (!pending)
            return;
        const auto table = appendTable(sql);
        if (!table)
            throw DataError(QStringLiteral("Rows can only be added through a record set opened as \"Select * from <table>\""));
        QStringList marks;
        for (int i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        QVariantList values = *pending;
        // The row leaves the pending state first: a failed insert is not retried
        // by the next AddNew.
        pending.reset();
        // The INSERT names no columns, so the values must match the table's own columns in number
        // and order, which "Select *" provides. Three fields give "VALUES (?,?,?)".
        connection->execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoteIdentifier(*table), marks.join(QLatin1Char(','))),
                            values);
        // Reached only once the INSERT has succeeded, so a failure leaves the snapshot as it was.
        // The new row shows the values as the caller gave them, not read back from the table.
        for (const QVariant& v : values) {
            Cell c;
            c.kind = Cell::Kind::Variant;
            c.index = variants.size();
            variants.push_back(v);
            cells.push(c);
        }
        ++rowCount;
    }
};

RecordSet::RecordSet() : m_impl(std::make_unique<Impl>()) {}

RecordSet::~RecordSet() = default;

void RecordSet::open(const QString& sql, Connection& connection, CursorType cursor, LockType lock,
                     const QVariantList& parameters)
{
    // Both cursor kinds are served by a snapshot: the count is then exact and
    // the rows stay in query order however the caller moves.
    (void)cursor;
    // Closing first means that a query that throws leaves the record set closed, not showing the
    // previous result.
    close();
    Statement statement(connection, sql, parameters);
    auto impl = std::make_unique<Impl>();
    impl->connection = &connection;
    impl->sql = sql;
    impl->lock = lock;
    const int columns = statement.columnCount();
    // The names a statement run again brings along, shared, not built anew.
    if (statement.columnNames().size() == columns) {
        impl->names = statement.columnNames();
    } else {
        for (int c = 0; c < columns; ++c)
            impl->names << statement.columnName(c);
    }
    while (statement.step())
        impl->appendRow(statement.handle(), columns);
    // The rows are gathered in a separate Impl and put in place only when all have been read, so
    // an error halfway through never exposes a partial snapshot.
    m_impl = std::move(impl);
}

void RecordSet::close()
{
    // An unsaved new row is dropped, as closing without Update does.
    m_impl = std::make_unique<Impl>();
}

bool RecordSet::isOpen() const
{
    return m_impl->connection != nullptr;
}

// Gives -1 when closed, which tells that apart from an open set with no rows. A pending row counts
// only once saved.
int RecordSet::recordCount() const
{
    return isOpen() ? int(m_impl->rowCount) : -1;
}

bool RecordSet::eof() const
{
    return m_impl->position >= m_impl->rowCount;
}

// May step from the last row to the end, where eof() turns true; one more call throws.
void RecordSet::moveNext()
{
    if (eof())
        noCurrentRow();
    ++m_impl->position;
}

void RecordSet::moveFirst()
{
    m_impl->position = 0;
}

int RecordSet::fieldCount() const
{
    return int(m_impl->names.size());
}

const QStringList& RecordSet::fieldNames() const
{
    return m_impl->names;
}

QString RecordSet::fieldName(int position) const
{
    if (position < 0 || position >= m_impl->names.size())
        noSuchItem();
    return m_impl->names[position];
}

// The field is checked before the row, so a closed record set, which has no names, reports a
// missing item and not a missing record.
void RecordSet::requireField(int position) const
{
    if (position < 0 || position >= m_impl->names.size())
        noSuchItem();
    if (eof())
        noCurrentRow();
}

FieldValue RecordSet::field(int position) const
{
    requireField(position);
    return FieldValue(m_impl->cell(m_impl->position, position));
}

// Integers, text, bytes and nulls give nothing here, even when they could be read as a number;
// only the values of saved new rows go through FieldValue.
std::optional<double> RecordSet::storedReal(int position) const
{
    requireField(position);
    const Cell& c = m_impl->at(m_impl->position, position);
    if (c.kind == Cell::Kind::Real)  // a finite one, as FieldValue::storedReal takes it
        return std::isfinite(c.real) ? std::optional<double>(c.real) : std::nullopt;
    if (c.kind == Cell::Kind::Variant)
        return FieldValue(m_impl->variants[c.index]).storedReal();
    return std::nullopt;
}

FieldValue RecordSet::field(const QString& name) const
{
    const int position = fieldPosition(name);
    if (position < 0)
        noSuchItem();
    return field(position);
}

// When a query returns two columns of the same name, the first one wins.
int RecordSet::fieldPosition(const QString& name) const
{
    for (int i = 0; i < m_impl->names.size(); ++i)
        if (m_impl->names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RecordSet::addNew()
{
    if (!isOpen())
        throw DataError(QStringLiteral("Operation is not allowed when the object is closed."));
    if (m_impl->lock == LockType::ReadOnly)
        throw DataError(QStringLiteral("Current Recordset does not support updating. This may be a limitation of the provider, "
                                       "or of the selected locktype."));
    // If saving the earlier row throws, no new row is begun. Fields the caller never sets keep the
    // empty QVariant appended below.
    m_impl->savePending();
    m_impl->pending = QVariantList();
    for (int i = 0; i < m_impl->names.size(); ++i)
        m_impl->pending->append(QVariant());
}

void RecordSet::setField(int position, const QVariant& value)
{
    if (!m_impl->pending)
        throw DataError(QStringLiteral("No new row is pending: call AddNew first"));
    if (position < 0 || position >= m_impl->pending->size())
        noSuchItem();
    (*m_impl->pending)[position] = value;
}

// Without a pending row this changes nothing and raises no error.
void RecordSet::update()
{
    if (!isOpen())
        throw DataError(QStringLiteral("Operation is not allowed when the object is closed."));
    m_impl->savePending();
}

int ColumnPosition(const RecordSet& records, const QString& name, const QString& table)
{
    const int position = records.fieldPosition(name);
    if (position < 0)
        throw NoSuchColumn(table, name);
    return position;
}

}  // namespace korvix::tsdb
