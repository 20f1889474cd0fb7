#include "tsdb/ParadoxTables.h"

#include "tsdb/AtomicRewrite.h"
#include "tsdb/Connection.h"
#include "tsdb/DataError.h"
#include "tsdb/EqualityLookup.h"
#include "tsdb/FileIdentity.h"
#include "tsdb/StoredValue.h"
#include "tsdb/TableFileNames.h"
#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/HeaderLayouts.h"
#include "tsdb/paradox/ReadOnlyFile.h"
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace korvix::tsdb {

namespace {

constexpr const char* kModuleName = "korvix_paradox";

const char* declaredType(px::FieldType type)
{
    switch (type) {
    case px::FieldType::Alpha:
    case px::FieldType::Memo:
    case px::FieldType::Date:
    case px::FieldType::Time:
    case px::FieldType::Timestamp:
        return "TEXT";
    case px::FieldType::Short:
    case px::FieldType::Long:
    case px::FieldType::AutoInc:
    case px::FieldType::Logical:
        return "INTEGER";
    case px::FieldType::Number:
    case px::FieldType::Currency:
    case px::FieldType::Bcd:
        return "REAL";
    default:
        return "BLOB";
    }
}

void resultValue(sqlite3_context* ctx, const px::Value& v)
{
    using K = px::Value::Kind;
    switch (v.kind) {
    case K::Null:
        sqlite3_result_null(ctx);
        break;
    case K::Integer:
    case K::Logical:
        sqlite3_result_int64(ctx, v.integer);
        break;
    case K::Real:
        sqlite3_result_double(ctx, v.real);
        break;
    case K::Date:
    case K::Time:
    case K::Timestamp: {
        const QByteArray t = DateTimeText(v).toUtf8();
        sqlite3_result_text(ctx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case K::Text:
        sqlite3_result_text(ctx, v.text.data(), int(v.text.size()), SQLITE_TRANSIENT);
        break;
    case K::Bytes:
        sqlite3_result_blob(ctx, v.text.data(), int(v.text.size()), SQLITE_TRANSIENT);
        break;
    }
}

// Plain numbers straight from the record's bytes, read as FieldCodec::decode
// reads them (all-zero bytes are Null); false for every other type.
bool resultPlainNumber(sqlite3_context* ctx, px::FieldType type, std::span<const std::uint8_t> bytes)
{
    using T = px::FieldType;
    if (type != T::Short && type != T::Long && type != T::AutoInc && type != T::Number && type != T::Currency)
        return false;
    if (px::FieldCodec::isBlank(bytes))
        sqlite3_result_null(ctx);
    else if (type == T::Short)
        sqlite3_result_int64(ctx, px::FieldCodec::decodeShort(bytes.data()));
    else if (type == T::Number || type == T::Currency)
        sqlite3_result_double(ctx, px::FieldCodec::decodeDouble(bytes.data()));
    else
        sqlite3_result_int64(ctx, px::FieldCodec::decodeLong(bytes.data()));
    return true;
}

QString valueText(sqlite3_value* v)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// An integer or real value as a number; nullopt for any other.
std::optional<double> storedNumber(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return double(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default:
        return std::nullopt;
    }
}

// A number given as text is accepted where the field holds numbers, as the
// original driver did; anything else is a type mismatch.
std::optional<double> numberOf(sqlite3_value* v)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return storedNumber(v);
    bool ok = false;
    const double d = valueText(v).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d))
        return d;
    return std::nullopt;
}

[[noreturn]] void mismatch(const px::Field& field, const QString& why)
{
    throw DataError(QStringLiteral("Data type mismatch in field \"%1\": %2")
                        .arg(QString::fromStdString(field.name), why));
}

px::Value toParadox(const px::Field& field, sqlite3_value* v)
{
    using T = px::FieldType;
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return px::Value::null();
    switch (field.type) {
    case T::Alpha:
    case T::Memo: {
        if (sqlite3_value_type(v) == SQLITE_BLOB)
            mismatch(field, QStringLiteral("binary data for a text field"));
        if (sqlite3_value_type(v) == SQLITE_FLOAT)
            return px::Value::ofText(QString::number(sqlite3_value_double(v), 'g', QLocale::FloatingPointShortest).toStdString());
        return px::Value::ofText(valueText(v).toStdString());
    }
    case T::Short:
    case T::Long:
    case T::AutoInc:
    case T::Logical: {
        const auto d = numberOf(v);
        if (!d)
            mismatch(field, QStringLiteral("\"%1\" is not a number").arg(valueText(v)));
        if (*d != std::floor(*d))
            mismatch(field, QStringLiteral("%1 is not a whole number").arg(*d));
        const double lo = field.type == T::Short ? -32767.0 : field.type == T::Logical ? 0.0 : -2147483647.0;
        const double hi = field.type == T::Short ? 32767.0 : field.type == T::Logical ? 1.0 : 2147483647.0;
        if (*d < lo || *d > hi)
            mismatch(field, QStringLiteral("%1 is out of the field's range").arg(*d));
        px::Value out = px::Value::ofInteger(std::int64_t(*d));
        if (field.type == T::Logical)
            out.kind = px::Value::Kind::Logical;
        return out;
    }
    case T::Number:
    case T::Currency:
    case T::Bcd: {
        const auto d = numberOf(v);
        if (!d)
            mismatch(field, QStringLiteral("\"%1\" is not a number").arg(valueText(v)));
        return px::Value::ofReal(*d);
    }
    case T::Date: {
        const QDate d = QDate::fromString(valueText(v).trimmed(), Qt::ISODate);
        if (!d.isValid())
            mismatch(field, QStringLiteral("\"%1\" is not a date (YYYY-MM-DD)").arg(valueText(v)));
        px::Value out = px::Value::ofInteger(d.toJulianDay() - kJulianDayBeforeYearOne);
        out.kind = px::Value::Kind::Date;
        return out;
    }
    case T::Time: {
        const QString text = valueText(v).trimmed();
        QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
        if (!t.isValid())
            t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        if (!t.isValid())
            mismatch(field, QStringLiteral("\"%1\" is not a time (HH:MM:SS)").arg(text));
        px::Value out = px::Value::ofInteger(t.msecsSinceStartOfDay());
        out.kind = px::Value::Kind::Time;
        return out;
    }
    case T::Timestamp: {
        const QString text = valueText(v).trimmed();
        QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!dt.isValid())
            dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            mismatch(field, QStringLiteral("\"%1\" is not a timestamp (YYYY-MM-DD HH:MM:SS)").arg(text));
        px::Value out = px::Value::ofReal(double(dt.date().toJulianDay() - kJulianDayBeforeYearOne) * kMsPerDay
                                          + dt.time().msecsSinceStartOfDay());
        out.kind = px::Value::Kind::Timestamp;
        return out;
    }
    default: {
        px::Value out;
        out.kind = px::Value::Kind::Bytes;
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        out.text.assign(p ? p : "", std::size_t(sqlite3_value_bytes(v)));
        return out;
    }
    }
}

}  // namespace

// One table file as seen by the connection; several SQL names may share it.
struct BoundFile {
    fs::path path;
    px::TableInfo info;
    bool loaded = false;                       // rows below replace the file's
    bool alias = false;                        // read through a name pointed at it: never written
    bool changed = false;
    // The file as it was when its rows were loaded: a commit must not
    // overwrite what another connection wrote meanwhile.
    using Identity = FileIdentity;
    Identity loadedAs;
    static Identity identityOf(const fs::path& p) { return FileIdentity::of(p); }
    std::vector<std::optional<px::Record>> entries;  // rowid = index + 1; nullopt = deleted
    // The entries by column, for `column = ?`; made when first asked for.
    std::map<std::size_t, EqualityLookup> lookups;
    // Cursors reading the entries: while there are any, rows held for
    // reading stay even when the file changes.
    int entryReaders = 0;
    const EqualityLookup& lookup(std::size_t column)
    {
        auto found = lookups.find(column);
        if (found == lookups.end())
            found = lookups.emplace(column, EqualityLookup(entries, column)).first;
        return found->second;
    }
    void noteEntry(std::size_t slot)
    {
        for (auto& [column, lookup] : lookups)
            lookup.note(slot, *entries[slot]);
    }

    // The reader binding opened to learn the fields, kept for the first
    // cursor so that a statement naming a table opens it once. It is used
    // only while the file is still the one it opened (taken before opening,
    // so a replacement in between is seen as a change). A name pointed at a
    // table is pointed to be read at once: its reader is the table as it
    // was when pointed, without looking again.
    std::unique_ptr<px::TableReader> spare;
    Identity spareAs;

    std::unique_ptr<px::TableReader> openReader(px::HeaderLayouts& layouts)
    {
        auto reader = std::move(spare);
        if (reader && (alias || identityOf(path) == spareAs))
            return reader;
        return px::TableReader::open(path, &layouts);
    }
};

struct ParadoxTables::Impl {
    explicit Impl(QString folder) : folder(folder), names(std::move(folder)) {}

    QString folder;
    TableFileNames names;
    // Daily tables of one layout parse it once per connection.
    px::HeaderLayouts layouts;
    std::map<std::string, std::shared_ptr<BoundFile>> files;  // by path
    // Names that read whichever table they were last pointed at, by their
    // case-folded SQL name (SQLite matches table names without regard to case).
    std::map<QString, std::shared_ptr<BoundFile>> aliases;
    std::shared_ptr<BoundFile> pending;  // the file the CREATE VIRTUAL TABLE in progress binds
    bool inTransaction = false;
    bool failed = false;  // a statement of the running transaction failed and was undone
    std::uint64_t recordsRead = 0;

    std::optional<fs::path> resolve(const QString& sqlName) { return names.resolve(sqlName); }
    std::shared_ptr<BoundFile> alias(const QString& sqlName) const
    {
        const auto found = aliases.find(sqlName.toCaseFolded());
        return found == aliases.end() ? nullptr : found->second;
    }
    void load(BoundFile& file);
    // Drops rows held only for reading when the file is no longer the one
    // they were read from.
    void forgetStale(BoundFile& file);
    QStringList commit();
    void discard();
    bool hasChanges() const;
};

namespace {

struct VTable : sqlite3_vtab {
    ParadoxTables::Impl* owner = nullptr;
    std::shared_ptr<BoundFile> file;
};

struct VCursor : sqlite3_vtab_cursor {
    std::shared_ptr<BoundFile> file;
    ~VCursor() { readEntries(false); }
    // Whether the cursor reads the file's entries rather than the file.
    void readEntries(bool entries)
    {
        if (entries != memory)
            file->entryReaders += entries ? 1 : -1;
        memory = entries;
    }
    // Streaming: positioned on the current record, whose fields are decoded
    // only when SQLite asks for them.
    std::unique_ptr<px::TableReader> reader;
    struct Column {
        px::FieldType type;
        std::size_t offset, size;
    };
    std::vector<Column> columns;  // where each field lies in a stored record
    std::span<const std::uint8_t> record;
    bool memory = false;
    bool atEnd = true;
    std::size_t entry = 0, end = 0;
    sqlite3_int64 rowid = 0;
    // A lookup: the entries that may match, visited in order; or, streaming,
    // the last rowid to read.
    bool bySlots = false;
    std::vector<std::size_t> candidates;
    std::size_t slotAt = 0;
    sqlite3_int64 lastRowid = 0;
};

// What xBestIndex chose, in idxNum: a whole scan, `rowid = ?`, or
// `column = ?` as kColumnLookup + the column.
constexpr int kScan = 0;
constexpr int kRowidLookup = 1;
constexpr int kColumnLookup = 2;
// Set beside the above when the values are those of an IN list, taken all
// at once so that the rows come in the order of a whole scan.
constexpr int kInList = 1 << 30;

int fail(sqlite3_vtab* vtab, const QString& message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

QString describe(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const DataError*>(&e))
        return d->description();
    return QString::fromUtf8(e.what());
}

int xConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** err)
{
    auto* owner = static_cast<ParadoxTables::Impl*>(aux);
    if (!owner->pending) {
        *err = sqlite3_mprintf("Paradox tables are bound by naming them in a statement");
        return SQLITE_ERROR;
    }
    // Built in UTF-8 directly: a log table has hundreds of columns, and this
    // runs whenever a statement first names a table.
    std::string schema = "CREATE TABLE x(";
    try {
        const auto& fields = owner->pending->info.fields;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string& name = fields[i].name;
            if (name.find('\0') != std::string::npos)
                quoteIdentifier(QString::fromStdString(name));  // throws its message
            schema += i ? ", \"" : "\"";
            for (char ch : name)
                schema += ch == '"' ? std::string_view("\"\"") : std::string_view(&ch, 1);
            schema += "\" ";
            schema += declaredType(fields[i].type);
        }
        schema += ')';
    } catch (const std::exception& e) {
        *err = sqlite3_mprintf("%s: %s", owner->pending->path.c_str(), describe(e).toUtf8().constData());
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s: %s", owner->pending->path.c_str(), sqlite3_errmsg(db));
        return rc;
    }
    auto* table = new VTable();
    table->owner = owner;
    table->file = owner->pending;
    *out = table;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vtab)
{
    delete static_cast<VTable*>(vtab);
    return SQLITE_OK;
}

// Equality on the rowid or on a column of numbers is looked up (a key column
// first); SQLite still checks every constraint on the rows it gets.
int xBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    const auto* table = static_cast<VTable*>(vtab);
    const BoundFile& file = *table->file;
    const double rows = double(file.loaded ? file.entries.size() : file.info.recordCount);
    info->idxNum = kScan;
    info->estimatedCost = rows + 10.0;
    info->estimatedRows = sqlite3_int64(rows) + 1;
    int chosen = -1;
    int chosenColumn = -2;
    const auto rank = [&](int column) {
        if (column < 0)
            return 0;
        return column < file.info.keyFieldCount ? 1 : 2;
    };
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        const int column = constraint.iColumn;
        if (column >= 0) {
            if (file.alias || std::size_t(column) >= file.info.fields.size()
                || !EqualityLookup::numbered(file.info.fields[std::size_t(column)].type))
                continue;
        }
        if (chosen < 0 || rank(column) < rank(chosenColumn)) {
            chosen = i;
            chosenColumn = column;
        }
    }
    if (chosen < 0)
        return SQLITE_OK;
    info->aConstraintUsage[chosen].argvIndex = 1;
    info->aConstraintUsage[chosen].omit = 0;
    const int inList = sqlite3_vtab_in(info, chosen, 1) ? kInList : 0;
    if (chosenColumn < 0) {
        info->idxNum = kRowidLookup | inList;
        info->estimatedCost = file.loaded ? 1.0 : rows / 2.0 + 1.0;
        info->estimatedRows = 1;
    } else {
        info->idxNum = (kColumnLookup + chosenColumn) | inList;
        info->estimatedCost = rows / 10.0 + 5.0;
        info->estimatedRows = sqlite3_int64(rows / 10.0) + 1;
    }
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out)
{
    auto* cursor = new VCursor();
    cursor->file = static_cast<VTable*>(vtab)->file;
    *out = cursor;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cur)
{
    delete static_cast<VCursor*>(cur);
    return SQLITE_OK;
}

ParadoxTables::Impl* ownerOf(sqlite3_vtab_cursor* cur)
{
    return static_cast<VTable*>(cur->pVtab)->owner;
}

// Entries dropped under a cursor (a failed statement discards them) end it.
bool entryGone(const VCursor* c, std::size_t entry)
{
    return entry >= c->file->entries.size() || !c->file->entries[entry];
}

void skipDeleted(VCursor* c)
{
    while (c->entry < c->end && entryGone(c, c->entry))
        ++c->entry;
    c->atEnd = c->entry >= c->end;
    c->rowid = sqlite3_int64(c->entry) + 1;
}

// Moves to the first slot from slotAt on whose entry is still there.
void skipDeletedSlots(VCursor* c)
{
    while (c->slotAt < c->candidates.size() && entryGone(c, c->candidates[c->slotAt]))
        ++c->slotAt;
    c->atEnd = c->slotAt >= c->candidates.size();
    c->entry = c->atEnd ? 0 : c->candidates[c->slotAt];
    c->rowid = sqlite3_int64(c->entry) + 1;
}

int readNext(VCursor* c)
{
    try {
        if (c->memory && c->bySlots) {
            ++c->slotAt;
            skipDeletedSlots(c);
            return SQLITE_OK;
        }
        if (c->memory) {
            ++c->entry;
            skipDeleted(c);
            return SQLITE_OK;
        }
        if (c->lastRowid > 0 && c->rowid >= c->lastRowid) {
            c->atEnd = true;
            return SQLITE_OK;
        }
        c->atEnd = !c->reader->advance();
        c->record = c->atEnd ? std::span<const std::uint8_t>() : c->reader->storedRecord();
        if (!c->atEnd) {
            ++c->rowid;
            ++ownerOf(c)->recordsRead;
        }
        return SQLITE_OK;
    } catch (const std::exception& e) {
        c->atEnd = true;
        return fail(c->pVtab, describe(e));
    }
}

// The entries `rowid = value` may find; nullopt to scan them all.
std::optional<std::vector<std::size_t>> rowidSlots(const BoundFile& file, sqlite3_value* value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::vector<std::size_t>();
    const auto key = storedNumber(value);
    if (!key)
        return std::nullopt;
    if (*key >= 1.0 && *key <= double(file.entries.size()) && *key == std::floor(*key))
        return std::vector<std::size_t>{std::size_t(*key) - 1};
    return std::vector<std::size_t>();
}

// The entries `column = value` may find; nullopt to scan them all.
std::optional<std::vector<std::size_t>> columnSlots(BoundFile& file, std::size_t column, sqlite3_value* value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::vector<std::size_t>();
    const auto key = storedNumber(value);
    if (!key)
        return std::nullopt;
    return file.lookup(column).slotsOf(*key);
}

struct ValueFreer {
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
using ValueCopy = std::unique_ptr<sqlite3_value, ValueFreer>;

// The values of `wanted`: the one given, or each of an IN list's (copied:
// SQLite hands each in the same object).
std::vector<sqlite3_value*> valuesOf(sqlite3_value* wanted, bool inList, std::vector<ValueCopy>& copies)
{
    std::vector<sqlite3_value*> values;
    if (!inList) {
        values.push_back(wanted);
        return values;
    }
    sqlite3_value* value = nullptr;
    for (int rc = sqlite3_vtab_in_first(wanted, &value); rc == SQLITE_OK && value;
         rc = sqlite3_vtab_in_next(wanted, &value)) {
        copies.emplace_back(sqlite3_value_dup(value));
        if (!copies.back())
            throw std::bad_alloc();
        values.push_back(copies.back().get());
    }
    return values;
}

// Whether every value is a number or Null: what a lookup can answer (for
// text or binary data SQLite's own comparison decides, over every row).
bool allLookedUp(const std::vector<sqlite3_value*>& values)
{
    return std::all_of(values.begin(), values.end(), [](sqlite3_value* v) {
        return sqlite3_value_type(v) == SQLITE_NULL || storedNumber(v).has_value();
    });
}

// The entries any of `values` may find, in stored order; nullopt to scan
// them all.
template <typename Find>
std::optional<std::vector<std::size_t>> unionOf(const std::vector<sqlite3_value*>& values, Find find)
{
    std::vector<std::size_t> all;
    for (sqlite3_value* value : values) {
        const auto found = find(value);
        if (!found)
            return std::nullopt;
        all.insert(all.end(), found->begin(), found->end());
    }
    if (values.size() > 1) {
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
    }
    return all;
}

int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = static_cast<VCursor*>(cur);
    try {
        BoundFile& file = *c->file;
        c->readEntries(false);  // starting again, it reads nothing yet
        ownerOf(cur)->forgetStale(file);
        const bool inList = (idxNum & kInList) != 0;
        idxNum &= ~kInList;
        sqlite3_value* const wanted = argc > 0 ? argv[0] : nullptr;
        std::vector<ValueCopy> copies;
        const std::vector<sqlite3_value*> values =
            wanted ? valuesOf(wanted, inList, copies) : std::vector<sqlite3_value*>();
        const bool byColumn = idxNum >= kColumnLookup && wanted && allLookedUp(values);
        // One pass over the file serves every lookup after it: the rows are
        // held until the file changes or a commit ends them.
        if (byColumn && !file.loaded && !file.alias)
            ownerOf(cur)->load(file);
        c->readEntries(file.loaded);
        c->bySlots = false;
        c->lastRowid = 0;
        if (c->memory) {
            c->reader.reset();
            std::optional<std::vector<std::size_t>> found;
            if (idxNum == kRowidLookup && wanted)
                found = unionOf(values, [&](sqlite3_value* v) { return rowidSlots(file, v); });
            else if (byColumn)
                found = unionOf(values, [&](sqlite3_value* v) {
                    return columnSlots(file, std::size_t(idxNum - kColumnLookup), v);
                });
            if (found) {
                c->bySlots = true;
                c->candidates = std::move(*found);
                c->slotAt = 0;
                skipDeletedSlots(c);
                return SQLITE_OK;
            }
            c->entry = 0;
            c->end = file.entries.size();
            skipDeleted(c);
            return SQLITE_OK;
        }
        if (c->reader) {
            c->reader->rewind();
        } else {
            c->reader = c->file->openReader(ownerOf(cur)->layouts);
            std::size_t offset = 0;
            for (const px::Field& f : c->reader->info().fields) {
                const auto size = std::size_t(px::FieldCodec::storageSize(f));
                c->columns.push_back({f.type, offset, size});
                offset += size;
            }
        }
        c->rowid = 0;
        if (idxNum == kRowidLookup && wanted && !inList) {
            if (sqlite3_value_type(wanted) == SQLITE_NULL) {
                c->atEnd = true;  // `rowid = NULL` is true for no row
                return SQLITE_OK;
            }
            const auto key = storedNumber(wanted);
            if (key && (*key < 1.0 || *key != std::floor(*key) || *key > double(file.info.recordCount))) {
                c->atEnd = true;
                return SQLITE_OK;
            }
            if (key) {
                // Read up to that record and stop after it.
                c->lastRowid = sqlite3_int64(*key);
                int rc = SQLITE_OK;
                do
                    rc = readNext(c);
                while (rc == SQLITE_OK && !c->atEnd && c->rowid < c->lastRowid);
                return rc;
            }
        }
        return readNext(c);
    } catch (const std::exception& e) {
        c->atEnd = true;
        return fail(cur->pVtab, describe(e));
    }
}

int xNext(sqlite3_vtab_cursor* cur)
{
    return readNext(static_cast<VCursor*>(cur));
}

int xEof(sqlite3_vtab_cursor* cur)
{
    return static_cast<VCursor*>(cur)->atEnd ? 1 : 0;
}

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int column)
{
    auto* c = static_cast<VCursor*>(cur);
    if (c->memory) {
        if (entryGone(c, c->entry)) {
            sqlite3_result_null(ctx);
            return SQLITE_OK;
        }
        const px::Record& record = *c->file->entries[c->entry];
        if (column < 0 || std::size_t(column) >= record.size())
            sqlite3_result_null(ctx);
        else
            resultValue(ctx, record[std::size_t(column)]);
        return SQLITE_OK;
    }
    if (column < 0 || std::size_t(column) >= c->columns.size()) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    try {
        const auto& layout = c->columns[std::size_t(column)];
        if (!resultPlainNumber(ctx, layout.type, c->record.subspan(layout.offset, layout.size)))
            resultValue(ctx, c->reader->field(std::size_t(column)));
        return SQLITE_OK;
    } catch (const std::exception& e) {
        return fail(cur->pVtab, describe(e));
    }
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = static_cast<VCursor*>(cur)->rowid;
    return SQLITE_OK;
}

int xUpdate(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* newRowid)
{
    auto* table = static_cast<VTable*>(vtab);
    BoundFile& file = *table->file;
    try {
        if (file.alias)
            throw DataError(QStringLiteral("A table read through an alias cannot be changed; name the table itself"));
        if (!file.changed) {
            // Refuse before anything is buffered, so the caller hears it at once.
            px::checkRewritable(file.path);
            // Rows held for reading are those of the file as it was then; a
            // commit refuses when it changed since.
            if (!file.loaded)
                table->owner->load(file);
        }
        auto slotOf = [&](sqlite3_value* v) -> std::size_t {
            const sqlite3_int64 id = sqlite3_value_int64(v);
            if (id < 1 || std::size_t(id) > file.entries.size() || !file.entries[std::size_t(id - 1)])
                throw DataError(QStringLiteral("The row to change no longer exists"));
            return std::size_t(id - 1);
        };
        auto record = [&] {
            px::Record r;
            const auto& fields = file.info.fields;
            if (std::size_t(argc - 2) != fields.size())
                throw DataError(QStringLiteral("%1 was changed by another program; open it again")
                                    .arg(QString::fromStdString(file.path.string())));
            r.reserve(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i)
                r.push_back(toParadox(fields[i], argv[2 + i]));
            return r;
        };
        if (argc == 1) {
            file.entries[slotOf(argv[0])].reset();
        } else if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw DataError(QStringLiteral("A Paradox table has no rowid to set"));
            file.entries.emplace_back(record());
            *newRowid = sqlite3_int64(file.entries.size());
            file.noteEntry(file.entries.size() - 1);
        } else {
            if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
                throw DataError(QStringLiteral("A Paradox table has no rowid to set"));
            const std::size_t slot = slotOf(argv[0]);
            file.entries[slot] = record();
            file.noteEntry(slot);
        }
        file.changed = true;
        return SQLITE_OK;
    } catch (const std::exception& e) {
        return fail(vtab, describe(e));
    }
}

int xBegin(sqlite3_vtab*)
{
    return SQLITE_OK;
}

// SQLite's commit of a write statement: outside an explicit transaction the
// statement is its own transaction, so its changes go to disk now.
int xSync(sqlite3_vtab* vtab)
{
    auto* owner = static_cast<VTable*>(vtab)->owner;
    if (owner->inTransaction || !owner->hasChanges())
        return SQLITE_OK;
    try {
        // A warning (the change stands, its journal stayed) has no way out of
        // a single statement; the jobs commit through a transaction instead.
        (void)owner->commit();
        return SQLITE_OK;
    } catch (const std::exception& e) {
        return fail(vtab, describe(e));
    }
}

int xCommit(sqlite3_vtab*)
{
    return SQLITE_OK;
}

// A failed write statement: what it and the transaction buffered is dropped,
// so the operation cannot commit half of its changes later.
int xRollback(sqlite3_vtab* vtab)
{
    auto* owner = static_cast<VTable*>(vtab)->owner;
    if (owner->inTransaction && owner->hasChanges())
        owner->failed = true;
    owner->discard();
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;  // dropping a binding never touches the file
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    m.xUpdate = xUpdate;
    m.xBegin = xBegin;
    m.xSync = xSync;
    m.xCommit = xCommit;
    m.xRollback = xRollback;
    return m;
}

const sqlite3_module kModule = makeModule();

}  // namespace

void ParadoxTables::Impl::load(BoundFile& file)
{
    file.loadedAs = BoundFile::identityOf(file.path);
    auto reader = file.openReader(layouts);
    file.info = reader->info();
    file.entries.clear();
    file.lookups.clear();
    px::Record r;
    while (reader->next(r)) {
        ++recordsRead;
        file.entries.emplace_back(std::move(r));
        r = {};
    }
    file.loaded = true;
}

void ParadoxTables::Impl::forgetStale(BoundFile& file)
{
    if (!file.loaded || file.changed || file.entryReaders > 0 || BoundFile::identityOf(file.path) == file.loadedAs)
        return;
    file.loaded = false;
    file.entries.clear();
    file.entries.shrink_to_fit();
    file.lookups.clear();
}

bool ParadoxTables::Impl::hasChanges() const
{
    for (const auto& [path, file] : files)
        if (file->changed)
            return true;
    return false;
}

void ParadoxTables::Impl::discard()
{
    for (auto& [path, file] : files) {
        file->loaded = false;
        file->changed = false;
        file->spare.reset();
        file->entries.clear();
        file->entries.shrink_to_fit();
        file->lookups.clear();
    }
}

QStringList ParadoxTables::Impl::commit()
{
    std::vector<AtomicRewrite::Table> tables;
    for (auto& [path, file] : files) {
        if (!file->changed)
            continue;
        if (!(BoundFile::identityOf(file->path) == file->loadedAs)) {
            discard();
            throw ChangedMeanwhile(file->path);
        }
        AtomicRewrite::Table t;
        t.db = file->path;
        for (auto& entry : file->entries)
            if (entry)
                t.rows.push_back(std::move(*entry));
        tables.push_back(std::move(t));
    }
    QStringList warnings;
    try {
        if (!tables.empty())
            warnings = AtomicRewrite::replaceTables(std::move(tables));
    } catch (...) {
        discard();
        throw;
    }
    discard();
    for (auto& [path, file] : files) {
        try {
            file->info = px::TableReader::open(file->path, &layouts)->info();
        } catch (const std::exception&) {
            // The next statement naming it reports the problem.
        }
    }
    return warnings;
}

ParadoxTables::ParadoxTables(QString folder) : m_impl(std::make_unique<Impl>(std::move(folder))) {}

ParadoxTables::~ParadoxTables() = default;

const QString& ParadoxTables::folder() const
{
    return m_impl->folder;
}

void ParadoxTables::install(sqlite3* db)
{
    if (sqlite3_create_module_v2(db, kModuleName, &kModule, m_impl.get(), nullptr) != SQLITE_OK)
        throw DataError(QStringLiteral("Cannot register the Paradox table module: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

bool ParadoxTables::bind(sqlite3* db, const QString& sqlName)
{
    std::shared_ptr<BoundFile> aliased = m_impl->alias(sqlName);
    const auto path = aliased ? std::optional<fs::path>(aliased->path) : m_impl->resolve(sqlName);
    if (!path)
        return false;
    auto& file = aliased ? aliased : m_impl->files[path->string()];
    if (!file) {
        auto bound = std::make_shared<BoundFile>();
        bound->path = *path;
        try {
            bound->spareAs = BoundFile::identityOf(*path);
            bound->spare = px::TableReader::open(*path, &m_impl->layouts);
            bound->info = bound->spare->info();
        } catch (const px::ParadoxError& e) {
            m_impl->files.erase(path->string());
            throw DataError(QString::fromUtf8(e.what()));
        }
        file = bound;
    }
    m_impl->pending = file;
    const QByteArray sql = QStringLiteral("CREATE VIRTUAL TABLE main.%1 USING %2")
                               .arg(quoteIdentifier(sqlName), QLatin1String(kModuleName)).toUtf8();
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    m_impl->pending.reset();
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DataError(message);
    }
    return true;
}

bool ParadoxTables::exists(const QString& sqlName)
{
    return findFile(sqlName).has_value();
}

namespace {

void dropBinding(sqlite3* db, const QString& sqlName)
{
    // Dropping a binding never touches the file (xDestroy only disconnects).
    const QByteArray sql = QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(quoteIdentifier(sqlName)).toUtf8();
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DataError(message);
    }
}

bool sameLayout(const px::TableInfo& a, const px::TableInfo& b)
{
    if (a.fields.size() != b.fields.size())
        return false;
    for (std::size_t i = 0; i < a.fields.size(); ++i)
        if (a.fields[i].name != b.fields[i].name || a.fields[i].type != b.fields[i].type
            || a.fields[i].size != b.fields[i].size)
            return false;
    return true;
}

}  // namespace

ParadoxTables::Alias ParadoxTables::pointAlias(sqlite3* db, const QString& alias, const QString& sqlName)
{
    const auto path = m_impl->resolve(sqlName);
    if (!path)
        return Alias::NoSuchTable;
    return pointAliasAt(db, alias, *path);
}

std::optional<fs::path> ParadoxTables::findFile(const QString& sqlName)
{
    return m_impl->resolve(sqlName);
}

std::optional<px::ReadOnlyFile> ParadoxTables::openFile(const QString& sqlName)
{
    return m_impl->names.open(sqlName);
}

ParadoxTables::Alias ParadoxTables::pointAliasAt(sqlite3* db, const QString& alias, const fs::path& file,
                                                 std::uint64_t recordsWanted)
{
    std::optional<px::ReadOnlyFile> opened;
    try {
        opened.emplace(file);
    } catch (const px::ParadoxError& e) {
        // A table found a moment ago and gone since is no table, as if it
        // had not been found.
        std::error_code error;
        if (!fs::exists(file, error) && !error)
            return Alias::NoSuchTable;
        throw DataError(QString::fromUtf8(e.what()));
    }
    return pointAliasAt(db, alias, std::move(*opened), recordsWanted);
}

ParadoxTables::Alias ParadoxTables::pointAliasAt(sqlite3* db, const QString& alias, px::ReadOnlyFile file,
                                                 std::uint64_t recordsWanted)
{
    auto next = std::make_shared<BoundFile>();
    next->path = file.path();
    next->alias = true;
    try {
        next->spare = px::TableReader::open(std::move(file), &m_impl->layouts, recordsWanted);
        next->info = next->spare->info();
    } catch (const px::ParadoxError& e) {
        throw DataError(QString::fromUtf8(e.what()));
    }
    auto& slot = m_impl->aliases[alias.toCaseFolded()];
    if (slot && sameLayout(slot->info, next->info)) {
        // The binding's columns stay as they are; its cursors read the new file.
        *slot = std::move(*next);
        return Alias::Repointed;
    }
    // Any binding the name had goes, so that the next statement binds it anew.
    dropBinding(db, alias);
    slot = std::move(next);
    return Alias::Rebound;
}

void ParadoxTables::unbind(sqlite3* db, const QString& sqlName)
{
    if (m_impl->aliases.erase(sqlName.toCaseFolded()) > 0) {
        dropBinding(db, sqlName);
        return;
    }
    const auto path = m_impl->resolve(sqlName);
    const auto bound = path ? m_impl->files.find(path->string()) : m_impl->files.end();
    // Changes not yet written stay where the commit finds them (rows held
    // only for reading go with the binding).
    if (bound != m_impl->files.end() && bound->second && bound->second->changed)
        return;
    dropBinding(db, sqlName);
    // The file's facts go with the last binding that shares them.
    if (bound != m_impl->files.end() && bound->second.use_count() == 1)
        m_impl->files.erase(bound);
}

std::uint64_t ParadoxTables::folderListings() const
{
    return m_impl->names.listings();
}

std::uint64_t ParadoxTables::fileLookups() const
{
    return m_impl->names.lookups();
}

void ParadoxTables::beginTransaction()
{
    if (m_impl->inTransaction)
        throw DataError(QStringLiteral("A transaction is already running on this connection"));
    m_impl->inTransaction = true;
    m_impl->failed = false;
}

QStringList ParadoxTables::commit()
{
    const bool failed = m_impl->failed;
    m_impl->inTransaction = false;
    m_impl->failed = false;
    if (failed) {
        m_impl->discard();
        throw DataError(QStringLiteral("A statement of this operation failed, so none of its changes were written"));
    }
    return m_impl->commit();
}

void ParadoxTables::discard()
{
    m_impl->inTransaction = false;
    m_impl->failed = false;
    m_impl->discard();
}

bool ParadoxTables::inTransaction() const
{
    return m_impl->inTransaction;
}

bool ParadoxTables::hasChanges() const
{
    return m_impl->hasChanges();
}

std::uint64_t ParadoxTables::recordsRead() const
{
    return m_impl->recordsRead;
}

int ParadoxTables::keyFieldCount(const QString& sqlName) const
{
    const auto info = tableInfo(sqlName);
    if (!info)
        throw DataError(QStringLiteral("The table %1 does not exist in %2").arg(sqlName, m_impl->folder));
    return info->keyed ? info->keyFieldCount : 0;
}

std::optional<std::uint32_t> ParadoxTables::recordCount(const QString& sqlName) const
{
    if (const auto aliased = m_impl->alias(sqlName))
        return aliased->info.recordCount;
    const auto info = tableInfo(sqlName);
    return info ? std::optional<std::uint32_t>(info->recordCount) : std::nullopt;
}

std::optional<px::TableInfo> ParadoxTables::tableInfo(const QString& sqlName) const
{
    if (const auto aliased = m_impl->alias(sqlName))
        return aliased->info;
    const auto path = m_impl->resolve(sqlName);
    if (!path)
        return std::nullopt;
    const auto bound = m_impl->files.find(path->string());
    if (bound != m_impl->files.end() && bound->second)
        return bound->second->info;
    try {
        return px::TableReader::open(*path, &m_impl->layouts)->info();
    } catch (const px::ParadoxError& e) {
        throw DataError(QString::fromUtf8(e.what()));
    }
}

}  // namespace korvix::tsdb
