#include "tsdb/paradox/TableWriter.h"

#include "tsdb/paradox/BlockPacker.h"
#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/HeaderUpdate.h"
#include "tsdb/paradox/KeyCollation.h"
#include "tsdb/paradox/NewTableHeader.h"
#include "tsdb/paradox/PrimaryIndexBuilder.h"
#include "tsdb/paradox/TableHeader.h"
#include "tsdb/paradox/TableReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <numeric>
#include <optional>

namespace korvix::px {

namespace fs = std::filesystem;

namespace {

// Block numbers in index entries are signed 16-bit; the header counts are not.
constexpr int kMaxKeyedBlocks = 32767;
constexpr int kMaxUnkeyedBlocks = 65535;

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The files beside a table that matter to a writer, found case-insensitively.
struct Siblings {
    std::optional<fs::path> px;
    std::optional<fs::path> val;
    std::vector<fs::path> secondaryIndexes;
    std::vector<fs::path> lockFiles;
};

Siblings findSiblings(const fs::path& dbFile)
{
    Siblings s;
    const std::string base = upper(dbFile.stem().string());
    const fs::path folder = dbFile.has_parent_path() ? dbFile.parent_path() : fs::path(".");
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = upper(entry.path().filename().string());
        if (name == "PDOXUSRS.NET" || name == "PARADOX.NET" || name == "PDOXUSRS.LCK"
            || name == "PARADOX.LCK" || name == "PARADOX.DRO" || name == base + ".LCK") {
            s.lockFiles.push_back(entry.path());
            continue;
        }
        if (upper(entry.path().stem().string()) != base)
            continue;
        const std::string ext = upper(entry.path().extension().string());
        if (ext == ".PX")
            s.px = entry.path();
        else if (ext == ".VAL")
            s.val = entry.path();
        else if (ext.size() == 4 && (ext[1] == 'X' || ext[1] == 'Y')
                 && ((isHex(ext[2]) && isHex(ext[3])) || (ext[2] == 'G' && isHex(ext[3]))))
            s.secondaryIndexes.push_back(entry.path());
    }
    if (ec)
        throw ParadoxError(folder.string() + ": the folder cannot be listed (" + ec.message() + ")");
    return s;
}

std::vector<std::uint8_t> readWholeFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ParadoxError(file.string() + ": cannot be opened for reading");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The engine keeps referential integrity (and table lookups) in the .VAL as
// references to the other table's file; a plain validity check names none.
bool valReferencesTable(const fs::path& val)
{
    const std::vector<std::uint8_t> bytes = readWholeFile(val);
    std::string text(bytes.begin(), bytes.end());
    text = upper(std::move(text));
    return text.find(".DB") != std::string::npos;
}

[[noreturn]] void refuse(const fs::path& file, const std::string& why)
{
    throw ParadoxError(file.string() + ": cannot be rewritten: " + why);
}

void checkIndexHeader(const TableHeader& db, const TableHeader& px, const fs::path& pxFile)
{
    if (px.fileType != TableHeader::PrimaryIndex)
        refuse(pxFile, "it is not a primary index");
    if (px.modifiedFlag1 != 0 || px.modifiedFlag2 != 0 || px.indexUpdateRequired != 0)
        refuse(pxFile, "the primary index is marked as needing a rebuild");
    if (px.encrypted())
        refuse(pxFile, "the primary index is encrypted");
    if (px.sortOrder != db.sortOrder)
        refuse(pxFile, "the primary index has another sort order than the table");
    if (static_cast<int>(px.fields.size()) != db.keyFieldCount)
        refuse(pxFile, "the primary index does not match the table's key");
    for (int i = 0; i < db.keyFieldCount; ++i) {
        const Field& a = px.fields[static_cast<std::size_t>(i)];
        const Field& b = db.fields[static_cast<std::size_t>(i)];
        if (a.type != b.type || a.size != b.size)
            refuse(pxFile, "the primary index does not match the table's key");
    }
}

struct Encoded {
    std::vector<std::uint8_t> records;
    std::optional<std::uint32_t> highestAutoInc;
};

// Encodes the rows; blank AutoInc values get the next counter values, as the
// engine gives them on insert.
Encoded encodeRows(const fs::path& file, const std::vector<Field>& fields, const FieldCodec& codec,
                   const std::vector<Record>& rows, std::uint32_t autoIncCounter, bool numberBlanks = true)
{
    Encoded out;
    int recordSize = 0;
    for (const Field& f : fields)
        recordSize += FieldCodec::storageSize(f);
    out.records.assign(rows.size() * static_cast<std::size_t>(recordSize), 0);
    // New numbers go above every number already issued or present.
    std::uint32_t counter = autoIncCounter;
    bool hasAutoInc = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != FieldType::AutoInc)
            continue;
        for (const Record& row : rows)
            if (i < row.size() && row[i].kind == Value::Kind::Integer && row[i].integer > 0
                && row[i].integer <= 0x7FFFFFFF)
                counter = std::max(counter, static_cast<std::uint32_t>(row[i].integer));
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Record& row = rows[r];
        if (row.size() != fields.size())
            throw ParadoxError(file.string() + ": row " + std::to_string(r + 1) + " has "
                               + std::to_string(row.size()) + " values for "
                               + std::to_string(fields.size()) + " fields");
        std::uint8_t* p = out.records.data() + r * static_cast<std::size_t>(recordSize);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const int size = FieldCodec::storageSize(f);
            Value v = row[i];
            if (f.type == FieldType::AutoInc) {
                hasAutoInc = true;
                if (v.isNull() && numberBlanks) {
                    if (counter == 0x7FFFFFFF)
                        throw ParadoxError(file.string() + ": the auto-increment counter is exhausted");
                    v = Value::ofInteger(++counter);
                }
            }
            try {
                codec.encode(f, v, std::span<std::uint8_t>(p, static_cast<std::size_t>(size)));
            } catch (const ParadoxError& e) {
                throw ParadoxError(file.string() + ": row " + std::to_string(r + 1) + ", " + e.what());
            }
            if (f.type == FieldType::AutoInc && v.integer > 0)
                out.highestAutoInc = std::max<std::uint32_t>(out.highestAutoInc.value_or(0),
                                                             static_cast<std::uint32_t>(v.integer));
            p += size;
        }
    }
    if (hasAutoInc && counter > out.highestAutoInc.value_or(0))
        out.highestAutoInc = counter;
    return out;
}

KeyCollation collationFor(const fs::path& file, const std::vector<Field>& fields, int keyFields,
                          const std::string& driver, int sortOrder, int fileVersion)
{
    // Before 4.x the sort-order code is all there is; later 0 serves several
    // drivers and only the ID string tells them apart.
    const int code = driver.empty() && fileVersion > 4 ? -1 : sortOrder;
    KeyCollation c(std::vector<Field>(fields.begin(), fields.begin() + keyFields), driver, code);
    if (c.hasAlpha() && !c.alphaSupported())
        throw ParadoxError(file.string() + ": cannot be written: its key has an Alpha field and the "
                           "collation of the language driver \"" + c.driverName()
                           + "\" is not supported");
    return c;
}

void checkKeyOrder(const fs::path& file, const KeyCollation& collation,
                   const std::vector<std::uint8_t>& records, int recordSize)
{
    const std::size_t n = records.size() / static_cast<std::size_t>(recordSize);
    const auto key = [&](std::size_t i) {
        return std::span<const std::uint8_t>(records.data() + i * recordSize,
                                             static_cast<std::size_t>(collation.keySize()));
    };
    for (std::size_t i = 1; i < n; ++i) {
        int c = 0;
        try {
            c = collation.compare(key(i - 1), key(i));
        } catch (const ParadoxError& e) {
            throw ParadoxError(file.string() + ": rows " + std::to_string(i) + " and "
                               + std::to_string(i + 1) + ": " + e.what());
        }
        if (c == 0)
            throw ParadoxError(file.string() + ": rows " + std::to_string(i) + " and "
                               + std::to_string(i + 1) + " have the same key");
        if (c > 0)
            throw ParadoxError(file.string() + ": row " + std::to_string(i + 1)
                               + " is not in key order (its key is below the previous row's)");
    }
}

BuiltIndex buildIndex(const KeyCollation& collation, const PackedBlocks& packed,
                      const std::vector<std::uint8_t>& records, int recordSize, int indexBlockSize)
{
    const PrimaryIndexBuilder builder(collation.keySize(), indexBlockSize);
    std::vector<IndexEntry> leaves;
    leaves.reserve(static_cast<std::size_t>(packed.blockCount()));
    for (int b = 0; b < packed.blockCount(); ++b) {
        const std::uint8_t* first = records.data() + packed.firstRecord[static_cast<std::size_t>(b)] * recordSize;
        leaves.push_back({std::vector<std::uint8_t>(first, first + collation.keySize()), b + 1,
                          packed.recordCount[static_cast<std::size_t>(b)]});
    }
    return builder.build(leaves);
}

bool samePath(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Removes what it wrote unless committed, so a failure leaves no half file.
class OutputFiles {
public:
    explicit OutputFiles(const WriteTarget& target) : m_onWritten(target.onWritten) {}
    ~OutputFiles()
    {
        if (m_committed)
            return;
        for (const fs::path& p : m_written) {
            std::error_code ec;
            fs::remove(p, ec);
        }
    }
    void write(const fs::path& file, std::span<const std::uint8_t> header, std::span<const std::uint8_t> blocks)
    {
        m_written.push_back(file);
        // Plain descriptors, so that a full disk or a failing device is named.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            throw ParadoxError(file.string() + ": cannot be created: " + std::strerror(errno));
        const bool written = writeAll(fd, header) && writeAll(fd, blocks);
        const int error = errno;
        if (::close(fd) != 0 && written)
            throw ParadoxError(file.string() + ": writing failed: " + std::strerror(errno));
        if (!written)
            throw ParadoxError(file.string() + ": writing failed: " + std::strerror(error));
        if (m_onWritten) {
            m_onWritten(file, header);
            m_onWritten(file, blocks);
        }
    }
    void commit() { m_committed = true; }

private:
    const std::function<void(const fs::path&, std::span<const std::uint8_t>)>& m_onWritten;
    std::vector<fs::path> m_written;
    bool m_committed = false;
};

void checkTargets(const WriteTarget& target, bool keyed, const std::vector<fs::path>& protectedFiles)
{
    if (target.db.empty() || (keyed && target.px.empty()))
        throw ParadoxError("no file name was given to write the table to");
    if (keyed && samePath(target.db, target.px))
        throw ParadoxError(target.db.string() + ": the table and its index cannot share a file");
    for (const fs::path& p : protectedFiles) {
        if (samePath(target.db, p) || (keyed && samePath(target.px, p)))
            throw ParadoxError(p.string() + ": the original is never overwritten; write to another name");
    }
}

}  // namespace

void checkRewritable(const fs::path& dbFile)
{
    const TableHeader h = TableHeader::read(dbFile);
    if (!h.isDataFile())
        refuse(dbFile, "it is not a data table");
    if (h.encrypted() || h.auxPasswords != 0)
        refuse(dbFile, "it is password-protected");
    if (h.writeProtected != 0)
        refuse(dbFile, "it is write-protected");
    if (h.modifiedFlag1 != 0 || h.modifiedFlag2 != 0 || h.indexUpdateRequired != 0)
        refuse(dbFile, "it is marked as needing a rebuild by the database engine");
    for (const Field& f : h.fields) {
        if (FieldCodec::isBlob(f.type))
            refuse(dbFile, "field \"" + f.name + "\" is a memo or blob field, whose blob file cannot be kept consistent");
    }
    const Siblings s = findSiblings(dbFile);
    if (!s.lockFiles.empty())
        refuse(dbFile, "the lock file " + s.lockFiles.front().string()
                           + " shows the table may be open in the database engine (delete it if it is stale)");
    if (!s.secondaryIndexes.empty())
        refuse(dbFile, "it has the secondary index " + s.secondaryIndexes.front().string());
    // Byte 55 marked referential integrity on engine-made tables.
    if (h.raw.size() > 0x55 && h.raw[0x55] != 0)
        refuse(dbFile, "it takes part in referential integrity");
    if (s.val && valReferencesTable(*s.val))
        refuse(dbFile, "its validity checks (" + s.val->string()
                           + ") refer to another table (referential integrity or a table lookup)");
    if (h.keyed()) {
        if (!s.px)
            refuse(dbFile, "it is keyed but its primary index (.PX) is missing");
        checkIndexHeader(h, TableHeader::read(*s.px), *s.px);
    }
}

namespace {

// The original's header `h` as a rewrite writes it over `packed`: counts and
// chain, the AutoInc counter raised to the highest value written, the time
// of the change.
std::vector<std::uint8_t> rewrittenHeader(const TableHeader& h, const PackedBlocks& packed,
                                          std::optional<std::uint32_t> highestAutoInc)
{
    std::vector<std::uint8_t> header = h.raw;
    header.resize(static_cast<std::size_t>(h.headerSize));
    HeaderUpdate::setDataLayout(header, static_cast<std::uint32_t>(packed.records()), packed.blockCount());
    if (highestAutoInc)
        HeaderUpdate::raiseAutoIncrement(header, *highestAutoInc);
    HeaderUpdate::stampUpdateTime(header, std::time(nullptr));
    return header;
}

// The table `originalDb` and the files beside it a rewrite must not write to.
struct Original {
    TableHeader header;
    Siblings siblings;
};

Original originalOf(const fs::path& originalDb, const WriteTarget& target)
{
    checkRewritable(originalDb);
    Original o{TableHeader::read(originalDb), findSiblings(originalDb)};
    std::vector<fs::path> originals{originalDb};
    if (o.siblings.px)
        originals.push_back(*o.siblings.px);
    checkTargets(target, o.header.keyed(), originals);
    return o;
}

}  // namespace

void rewriteTable(const fs::path& originalDb, const std::vector<Record>& rows, const WriteTarget& target)
{
    const Original original = originalOf(originalDb, target);
    const TableHeader& h = original.header;
    const Encoded enc = encodeRows(originalDb, h.fields, FieldCodec(h.codePage), rows, h.autoIncrement);
    std::optional<KeyCollation> collation;
    if (h.keyed()) {
        collation.emplace(collationFor(originalDb, h.fields, h.keyFieldCount, h.sortOrderId, h.sortOrder, h.fileVersion));
        checkKeyOrder(originalDb, *collation, enc.records, h.recordSize);
    }
    const PackedBlocks packed = BlockPacker::pack(enc.records, h.recordSize, h.blockSize,
                                                  h.keyed() ? kMaxKeyedBlocks : kMaxUnkeyedBlocks);
    const std::vector<std::uint8_t> dbHeader = rewrittenHeader(h, packed, enc.highestAutoInc);

    OutputFiles out(target);
    out.write(target.db, dbHeader, packed.blocks());
    if (h.keyed()) {
        const TableHeader px = TableHeader::read(*original.siblings.px);
        const BuiltIndex index = buildIndex(*collation, packed, enc.records, h.recordSize, px.blockSize);
        std::vector<std::uint8_t> pxHeader = px.raw;
        pxHeader.resize(static_cast<std::size_t>(px.headerSize));
        HeaderUpdate::setIndexLayout(pxHeader, index);
        out.write(target.px, pxHeader, index.blocks);
    }
    out.commit();
}

void rewriteTableAsBlocks(const fs::path& originalDb, const PackedBlocks& blocks, const WriteTarget& target)
{
    const Original original = originalOf(originalDb, target);
    const TableHeader& h = original.header;
    if (h.keyed())
        refuse(originalDb, "it is keyed, and its primary index is built from its records");
    for (const Field& f : h.fields)
        if (f.type == FieldType::AutoInc)
            refuse(originalDb, "field \"" + f.name + "\" is an AutoInc field, whose blanks need numbers");
    if (blocks.blocks().size() != std::size_t(blocks.blockCount()) * std::size_t(h.blockSize)
        || blocks.blockCount() > kMaxUnkeyedBlocks)
        throw ParadoxError(originalDb.string() + ": the new blocks do not match the table's block size");
    OutputFiles out(target);
    out.write(target.db, rewrittenHeader(h, blocks, std::nullopt), blocks.blocks());
    out.commit();
}

bool readsBackAsBlocks(const fs::path& dbFile, const PackedBlocks& blocks)
{
    const auto reader = TableReader::openWhole(dbFile);
    std::size_t records = 0;
    while (reader->advance())
        ++records;
    const std::vector<std::uint8_t> file = reader->takeWholeFile();
    const std::size_t headerSize = headerSizeOf(file);
    const std::span<const std::uint8_t> written = blocks.blocks();
    return records == blocks.records() && file.size() == headerSize + written.size()
           && std::equal(written.begin(), written.end(), file.begin() + std::ptrdiff_t(headerSize));
}

void sortIntoKeyOrder(const TableInfo& info, std::vector<Record>& rows)
{
    if (!info.keyed || info.keyFieldCount <= 0)
        return;
    const KeyCollation collation = collationFor(info.file, info.fields, info.keyFieldCount,
                                                info.sortOrderId, info.sortOrder, info.fileVersion);
    const FieldCodec codec(info.codePage);
    const std::vector<Field> keyFields(info.fields.begin(), info.fields.begin() + info.keyFieldCount);
    std::vector<Record> keys;
    keys.reserve(rows.size());
    for (const Record& r : rows) {
        if (r.size() < keyFields.size())
            throw ParadoxError(info.file.string() + ": a row has fewer values than the key has fields");
        keys.emplace_back(r.begin(), r.begin() + info.keyFieldCount);
    }
    const Encoded enc = encodeRows(info.file, keyFields, codec, keys, 0, false);
    const auto key = [&](std::size_t i) {
        return std::span<const std::uint8_t>(enc.records.data() + i * collation.keySize(),
                                             static_cast<std::size_t>(collation.keySize()));
    };
    // Sort positions, not rows: a comparison that throws must leave `rows` intact.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return collation.compare(key(a), key(b)) < 0; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (collation.compare(key(order[i - 1]), key(order[i])) == 0)
            throw ParadoxError(info.file.string() + ": two rows have the same key");
    }
    std::vector<Record> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void createTable(const TableDefinition& requested, const std::vector<Record>& rows, const WriteTarget& target)
{
    TableDefinition definition = requested;
    if (definition.blockSizeKb == 0)
        definition.blockSizeKb = NewTableHeader::blockSizeKbFor(definition);
    const bool keyed = definition.keyFieldCount > 0;
    checkTargets(target, keyed, {});
    const std::vector<Field> fields = NewTableHeader::normalizedFields(definition);
    const LanguageDriver driver = NewTableHeader::driverFor(definition.codePage);
    const std::string tableName = definition.tableName.empty() ? target.db.filename().string() : definition.tableName;
    const std::time_t now = std::time(nullptr);

    std::vector<std::uint8_t> dbHeader = NewTableHeader::buildDb(definition, tableName, driver, now);
    const int recordSize = dbHeader[0] | dbHeader[1] << 8;
    const int blockSize = definition.blockSizeKb * 1024;
    const FieldCodec codec(definition.codePage);
    const Encoded enc = encodeRows(target.db, fields, codec, rows, 0);
    std::optional<KeyCollation> collation;
    if (keyed) {
        collation.emplace(collationFor(target.db, fields, definition.keyFieldCount, driver.id, driver.sortOrder, definition.fileVersion));
        checkKeyOrder(target.db, *collation, enc.records, recordSize);
    }
    const PackedBlocks packed = BlockPacker::pack(enc.records, recordSize, blockSize,
                                                  keyed ? kMaxKeyedBlocks : kMaxUnkeyedBlocks);
    HeaderUpdate::setDataLayout(dbHeader, static_cast<std::uint32_t>(rows.size()), packed.blockCount());
    if (enc.highestAutoInc)
        HeaderUpdate::raiseAutoIncrement(dbHeader, *enc.highestAutoInc);

    OutputFiles out(target);
    out.write(target.db, dbHeader, packed.blocks());
    if (keyed) {
        const std::string indexName = fs::path(tableName).stem().string() + ".PX";
        std::vector<std::uint8_t> pxHeader = NewTableHeader::buildPx(definition, indexName, driver, dbHeader[0x2D]);
        const BuiltIndex index = buildIndex(*collation, packed, enc.records, recordSize, blockSize);
        HeaderUpdate::setIndexLayout(pxHeader, index);
        out.write(target.px, pxHeader, index.blocks);
    }
    out.commit();
}

}  // namespace korvix::px
