/*
 * Turns a table definition into the raw header bytes of a data file or of its primary index. Both
 * builders first pass the definition through normalizedFields(), which validates it and fills in
 * missing sizes, then add up the space they need, allocate a zeroed buffer of whole header units
 * and let putCommon() write the shared fixed part. After that a running offset places the variable
 * parts one after another, and the offsets reached are stored back into the fixed part. A
 * definition without a block size has to go through blockSizeKbFor() before buildDb() accepts it.
 */
#include "tsdb/paradox/NewTableHeader.h"

#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/LittleEndian.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace korvix::px {

namespace {

constexpr std::size_t kFixedPart = 0x58;
constexpr std::size_t kExtendedPart = 0x78;
constexpr int kMaxFieldName = 25;

// Counts the terminating NUL, so a name can take 260 bytes in version 12 and 78 in earlier ones.
// The whole space is reserved however short the name is.
int tableNameSpace(int version) { return version >= 12 ? 261 : 79; }

// Returns 0 for types without a fixed size, which sends normalizedFields() on to its BCD and
// caller-chosen size checks.
int fixedSize(FieldType t)
{
    switch (t) {
    case FieldType::Short: return 2;
    case FieldType::Date: case FieldType::Long: case FieldType::Time: case FieldType::AutoInc: return 4;
    case FieldType::Currency: case FieldType::Number: case FieldType::Timestamp: return 8;
    case FieldType::Logical: return 1;
    default: return 0;
    }
}

std::string lower(std::string s)
{
    // Taking unsigned char matters: bytes above 0x7F in UTF-8 names could otherwise reach
    // std::tolower as negative values, which is undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

void checkBlockSize(const TableDefinition& definition)
{
    if (definition.blockSizeKb == 0)
        return;
    const std::vector<int> sizes = NewTableHeader::supportedBlockSizesKb(definition.fileVersion);
    if (std::find(sizes.begin(), sizes.end(), definition.blockSizeKb) == sizes.end())
        throw ParadoxError("a block size of " + std::to_string(definition.blockSizeKb)
                           + " KB is not supported for file version " + std::to_string(definition.fileVersion));
}

int recordSizeOf(const std::vector<Field>& fields)
{
    int size = 0;
    for (const Field& f : fields)
        size += FieldCodec::storageSize(f);
    return size;
}

// Variable parts are padded with zeros to a whole number of header units.
std::size_t headerSizeFor(std::size_t used)
{
    const std::size_t unit = NewTableHeader::kHeaderUnit;
    // Rounds up to whole units: 415 used bytes give 2048, 2049 give 4096. The largest size that
    // passes the check is 31 * 2048 = 63488.
    const std::size_t size = std::max<std::size_t>(1, (used + unit - 1) / unit) * unit;
    if (size > std::size_t(NewTableHeader::kMaxHeaderSize))
        throw ParadoxError("the field descriptors and names need a header of " + std::to_string(size)
                           + " bytes, more than the " + std::to_string(NewTableHeader::kMaxHeaderSize)
                           + " a table can have (use shorter field names)");
    return size;
}

// The fixed part both file kinds share.
void putCommon(std::vector<std::uint8_t>& h, int recordSize, int type, const TableDefinition& definition,
               const LanguageDriver& driver, int fieldCount)
{
    putLe16(&h[0x00], recordSize);
    // The vector must already have its final size here, since its length is stored as the header
    // size.
    putLe16(&h[0x02], static_cast<unsigned>(h.size()));
    // The builders pass 0 for a keyed table, 2 for a table without a key and 1 for a primary
    // index.
    h[0x04] = static_cast<std::uint8_t>(type);
    h[0x05] = static_cast<std::uint8_t>(definition.blockSizeKb);
    // Meaning unknown; 3 is what engine-made tables filled once hold.
    h[0x12] = 3;
    putLe16(&h[0x1E], type == 1 ? 1 : 0);
    putLe16(&h[0x21], fieldCount);
    h[0x29] = static_cast<std::uint8_t>(driver.sortOrder);
    h[0x39] = static_cast<std::uint8_t>(definition.fileVersion);
}

// The limit applies to the bytes after conversion to the table's code page, not to the UTF-8
// input. `space` includes the terminator, so a field name, given 26, can have 25 bytes. An
// embedded NUL is refused because it would end the stored name early.
std::string encodedName(const FieldCodec& codec, const std::string& name, int space, const char* what)
{
    std::string bytes = codec.fromUtf8(name);
    if (bytes.empty() || bytes.find('\0') != std::string::npos || static_cast<int>(bytes.size()) >= space)
        throw ParadoxError(std::string(what) + " \"" + name + "\" is empty or longer than "
                           + std::to_string(space - 1) + " bytes");
    return bytes;
}

}  // namespace

LanguageDriver NewTableHeader::driverFor(int codePage)
{
    return driverForNewTable(codePage);
}

std::vector<Field> NewTableHeader::normalizedFields(const TableDefinition& definition)
{
    if (definition.fileVersion < 10 || definition.fileVersion > 12)
        throw ParadoxError("new tables are written in version 10, 11 (5.x) or 12 (7.x), not "
                           + std::to_string(definition.fileVersion));
    checkBlockSize(definition);
    if (definition.fields.empty() || definition.fields.size() > 255)
        throw ParadoxError("a table needs 1 to 255 fields, not " + std::to_string(definition.fields.size()));
    if (definition.keyFieldCount < 0 || definition.keyFieldCount > static_cast<int>(definition.fields.size()))
        throw ParadoxError("more key fields than fields");
    std::vector<Field> fields = definition.fields;
    std::set<std::string> names;
    int recordSize = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Field& f = fields[i];
        if (!FieldCodec::isKnownType(static_cast<std::uint8_t>(f.type)))
            throw ParadoxError("field \"" + f.name + "\" has an unknown type");
        if (FieldCodec::isBlob(f.type))
            throw ParadoxError("field \"" + f.name + "\": blob fields cannot be written");
        // A fixed-size type may come with size 0 and gets its real size here; any other mismatch
        // is refused, not corrected.
        if (const int fixed = fixedSize(f.type)) {
            if (f.size != 0 && f.size != fixed)
                throw ParadoxError("field \"" + f.name + "\" must have size " + std::to_string(fixed));
            f.size = fixed;
        } else if (f.type == FieldType::Bcd) {
            // For BCD the size is a number of decimals, so 0 is a valid value and not a missing
            // one.
            if (f.size < 0 || f.size > 32)
                throw ParadoxError("BCD field \"" + f.name + "\" needs 0 to 32 decimals");
        } else if (f.size < 1 || f.size > 255) {
            throw ParadoxError("field \"" + f.name + "\" needs a size of 1 to 255");
        }
        // Names that differ only in case count as duplicates: "Id" and "ID" clash.
        if (!names.insert(lower(f.name)).second)
            throw ParadoxError("two fields are named \"" + f.name + "\"");
        recordSize += FieldCodec::storageSize(f);
    }
    // Six bytes of a block are not available to records, so 4 KB leaves 4096 - 6 = 4090, and at
    // least one whole record must fit.
    if (definition.blockSizeKb != 0 && recordSize > definition.blockSizeKb * 1024 - 6)
        throw ParadoxError("a record of " + std::to_string(recordSize) + " bytes does not fit a block of "
                           + std::to_string(definition.blockSizeKb) + " KB, which holds "
                           + std::to_string(definition.blockSizeKb * 1024 - 6) + " bytes of records");
    return fields;
}

std::vector<int> NewTableHeader::supportedBlockSizesKb(int fileVersion)
{
    if (fileVersion == 12)
        return {1, 2, 4, 16};
    return {1, 2, 4};
}

int NewTableHeader::blockSizeKbFor(const TableDefinition& definition, int atLeastKb)
{
    // Clearing the size on a copy keeps normalizedFields() from rejecting the definition over the
    // very block size that is being chosen.
    TableDefinition unsized = definition;
    unsized.blockSizeKb = 0;
    const int recordSize = recordSizeOf(normalizedFields(unsized));
    const std::vector<int> sizes = supportedBlockSizesKb(definition.fileVersion);
    // Relies on the sizes being in ascending order, so the first fit is the smallest. A 1500-byte
    // record skips 1 KB (1018 usable bytes) and gets 2 KB (2042).
    for (int kb : sizes)
        if (kb >= atLeastKb && recordSize <= kb * 1024 - 6)
            return kb;
    throw ParadoxError("a record of " + std::to_string(recordSize)
                       + " bytes does not fit any block of file version " + std::to_string(definition.fileVersion)
                       + " (the largest, " + std::to_string(sizes.back()) + " KB, holds "
                       + std::to_string(sizes.back() * 1024 - 6) + " bytes of records)");
}

std::vector<std::uint8_t> NewTableHeader::buildDb(const TableDefinition& definition, const std::string& tableName,
                                                  const LanguageDriver& driver, std::time_t now)
{
    const std::vector<Field> fields = normalizedFields(definition);
    if (definition.blockSizeKb == 0)
        throw ParadoxError("no block size was chosen for the new table");
    const FieldCodec codec(definition.codePage);
    const std::size_t n = fields.size();
    const int space = tableNameSpace(definition.fileVersion);
    const std::string name = encodedName(codec, tableName, space, "table name");
    std::vector<std::string> names;
    std::size_t nameBytes = 0;
    for (const Field& f : fields) {
        names.push_back(encodedName(codec, f.name, kMaxFieldName + 1, "field name"));
        nameBytes += names.back().size() + 1;
    }
    // Descriptors, the name pointers, table name, field names, field numbers, driver.
    const std::size_t used = kExtendedPart + 2 * n + 4 + 4 * n + std::size_t(space) + nameBytes + 2 * n
                             + driver.id.size() + 1;

    // Example: a version 12 table with fields "Id" and "Name" and driver "ascii" uses 120 + 4 + 4
    // + 8 + 261 + 8 + 4 + 6 = 415 bytes, so the header is 2048. The zero fill also supplies the
    // terminators after the names and the driver string.
    std::vector<std::uint8_t> h(headerSizeFor(used), 0);
    putCommon(h, recordSizeOf(fields), definition.keyFieldCount > 0 ? 0 : 2, definition, driver, static_cast<int>(n));
    putLe16(&h[0x23], definition.keyFieldCount);
    putLe32(&h[0x25], 0xFF00FF00u);
    h[0x2D] = kInitialChangeCount;
    h[0x2E] = 1;
    h[0x3E] = 0x1F;
    h[0x3F] = 0x0F;
    h[0x56] = 0x20;
    putLe16(&h[0x58], 0x0100 + definition.fileVersion);
    putLe16(&h[0x5A], 0x0100 + definition.fileVersion);
    // A time before 1970 is stored as 0, because a negative value would wrap to a date far in the
    // future.
    putLe32(&h[0x60], static_cast<std::uint32_t>(std::max<std::time_t>(now, 0)));
    putLe16(&h[0x64], static_cast<unsigned>(n + 1));
    putLe16(&h[0x6A], driver.headerCodePage);
    h[0x6C] = 1;
    h[0x6D] = 1;

    // From here on, p must advance by the same parts, in the same order, as the sum in `used`. A
    // part changed in only one of the two places would leave the buffer size out of step with what
    // is written.
    std::size_t p = kExtendedPart;
    for (const Field& f : fields) {
        h[p++] = static_cast<std::uint8_t>(f.type);
        h[p++] = static_cast<std::uint8_t>(f.size);
    }
    p += 4 + 4 * n;  // pointer placeholders
    std::copy(name.begin(), name.end(), h.begin() + static_cast<std::ptrdiff_t>(p));
    p += static_cast<std::size_t>(space);
    for (const std::string& bytes : names) {
        std::copy(bytes.begin(), bytes.end(), h.begin() + static_cast<std::ptrdiff_t>(p));
        p += bytes.size() + 1;
    }
    // Relative to 0x58, not to the start of the header. In the two-field example the field numbers
    // begin at 405, so 405 - 88 = 317 is stored.
    putLe16(&h[0x66], static_cast<unsigned>(p - kFixedPart));
    for (std::size_t i = 1; i <= n; ++i, p += 2)
        putLe16(&h[p], static_cast<unsigned>(i));
    putLe16(&h[0x6E], static_cast<unsigned>(p - kFixedPart));
    std::copy(driver.id.begin(), driver.id.end(), h.begin() + static_cast<std::ptrdiff_t>(p));
    p += driver.id.size() + 1;
    // Counted from the start of the header, unlike the two offsets above; in the example it is
    // 415, the same as `used`.
    putLe16(&h[0x51], static_cast<unsigned>(p));
    return h;
}

// Needs less than a data header: the descriptors of the key fields start right at 0x58, and of the
// driver only the sort-order byte is stored, not its ID string.
std::vector<std::uint8_t> NewTableHeader::buildPx(const TableDefinition& definition, const std::string& indexName,
                                                  const LanguageDriver& driver, int dbChangeCount)
{
    const std::vector<Field> fields = normalizedFields(definition);
    const FieldCodec codec(definition.codePage);
    const int k = definition.keyFieldCount;
    int keySize = 0;
    for (int i = 0; i < k; ++i)
        keySize += FieldCodec::storageSize(fields[static_cast<std::size_t>(i)]);

    const int space = tableNameSpace(definition.fileVersion);
    const std::size_t used = kFixedPart + 2 * static_cast<std::size_t>(k) + 4 + static_cast<std::size_t>(space);
    std::vector<std::uint8_t> h(headerSizeFor(used), 0);
    // An index record is the key followed by three two-byte values, the entry that
    // PrimaryIndexBuilder writes.
    putCommon(h, keySize + 6, 1, definition, driver, k);
    h[0x2C] = static_cast<std::uint8_t>(dbChangeCount);
    std::size_t p = kFixedPart;
    for (int i = 0; i < k; ++i) {
        h[p++] = static_cast<std::uint8_t>(fields[static_cast<std::size_t>(i)].type);
        h[p++] = static_cast<std::uint8_t>(fields[static_cast<std::size_t>(i)].size);
    }
    p += 4;
    const std::string name = encodedName(codec, indexName, space, "index name");
    std::copy(name.begin(), name.end(), h.begin() + static_cast<std::ptrdiff_t>(p));
    p += static_cast<std::size_t>(space);
    putLe16(&h[0x51], static_cast<unsigned>(p));
    return h;
}

}  // namespace korvix::px
