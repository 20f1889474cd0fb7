#include "tsdb/paradox/TableHeader.h"

#include "tsdb/paradox/FieldCodec.h"
#include "tsdb/paradox/LanguageDrivers.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

namespace korvix::px {

namespace {

constexpr std::size_t kFixedPart = 0x58;

std::uint16_t word(std::span<const std::uint8_t> b, std::size_t off)
{
    return static_cast<std::uint16_t>(b[off] | b[off + 1] << 8);
}

std::uint32_t dword(std::span<const std::uint8_t> b, std::size_t off)
{
    return std::uint32_t(b[off]) | std::uint32_t(b[off + 1]) << 8 | std::uint32_t(b[off + 2]) << 16
           | std::uint32_t(b[off + 3]) << 24;
}

ParadoxError failure(const std::filesystem::path& file, const std::string& what)
{
    return ParadoxError(file.string() + ": " + what);
}

}  // namespace

bool TableHeader::encrypted() const
{
    if (isIndexFile() || fileVersion <= 4)
        return encryption3 != 0;
    return (encryption3 != 0 && encryption3 != 0xFF00FF00u) || (extended && encryption4 != 0);
}

TableHeader TableHeader::parseCounts(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                                     const std::filesystem::path& file)
{
    auto fail = [&](const std::string& what) { return failure(file, what); };

    if (fileSize < kFixedPart || bytes.size() < kFixedPart)
        throw fail("the file is too short (" + std::to_string(fileSize)
                   + " bytes) to be a Paradox table");

    TableHeader h;
    h.recordSize = word(bytes, 0x00);
    h.headerSize = word(bytes, 0x02);
    h.fileType = bytes[0x04];
    const int blockCode = bytes[0x05];
    h.recordCount = dword(bytes, 0x06);
    h.blocksInUse = word(bytes, 0x0A);
    h.blocksInFile = word(bytes, 0x0C);
    h.firstBlock = word(bytes, 0x0E);
    h.lastBlock = word(bytes, 0x10);
    h.modifiedFlag1 = bytes[0x14];
    h.indexRoot = word(bytes, 0x1E);
    h.indexLevels = bytes[0x20];
    const int fieldCount = word(bytes, 0x21);
    h.fieldCount = fieldCount;
    h.keyFieldCount = word(bytes, 0x23);
    h.encryption3 = dword(bytes, 0x25);
    h.sortOrder = bytes[0x29];
    h.modifiedFlag2 = bytes[0x2A];
    h.changeCount1 = bytes[0x2D];
    h.changeCount2 = bytes[0x2E];
    h.writeProtected = bytes[0x38];
    h.fileVersion = bytes[0x39];
    h.auxPasswords = bytes[0x3D];
    h.autoIncrement = dword(bytes, 0x49);
    h.firstFreeBlock = word(bytes, 0x4D);
    h.indexUpdateRequired = bytes[0x4F];

    if (h.fileType > 8)
        throw fail("unknown file type " + std::to_string(h.fileType) + " in the header");
    if (h.fileVersion < 3 || h.fileVersion > 12)
        throw fail("unknown file version " + std::to_string(h.fileVersion));
    if (h.headerSize < int(kFixedPart))
        throw fail("the header size " + std::to_string(h.headerSize) + " is too small");
    if (std::uint64_t(h.headerSize) > fileSize || std::size_t(h.headerSize) > bytes.size())
        throw fail("the header (" + std::to_string(h.headerSize)
                   + " bytes) is longer than the file (" + std::to_string(fileSize) + " bytes)");
    if (blockCode != 1 && blockCode != 2 && blockCode != 3 && blockCode != 4 && blockCode != 8
        && blockCode != 16 && blockCode != 32)
        throw fail("invalid block size code " + std::to_string(blockCode));
    h.blockSize = blockCode * 1024;
    if (h.recordSize <= 0 || h.recordSize > h.blockSize - 6)
        throw fail("the record size " + std::to_string(h.recordSize) + " does not fit a block of "
                   + std::to_string(h.blockSize) + " bytes");
    if (fieldCount < 1 || fieldCount > 255)
        throw fail("invalid number of fields " + std::to_string(fieldCount));
    if (h.keyFieldCount > fieldCount)
        throw fail("more key fields (" + std::to_string(h.keyFieldCount) + ") than fields ("
                   + std::to_string(fieldCount) + ")");
    if (h.fileType == KeyedDb && h.keyFieldCount == 0)
        throw fail("a keyed table with no key fields");
    if (h.blocksInUse > h.blocksInFile || h.lastBlock > h.blocksInFile)
        throw fail("the block counts disagree (in use " + std::to_string(h.blocksInUse)
                   + ", last " + std::to_string(h.lastBlock) + ", in file "
                   + std::to_string(h.blocksInFile) + ")");
    if (h.firstBlock > 1)
        throw fail("the first block is " + std::to_string(h.firstBlock) + ", not 1");
    if (h.firstBlock == 0 && (h.blocksInUse != 0 || (h.recordCount != 0 && !h.isIndexFile())))
        throw fail("records or blocks are counted but there is no first block");
    if (h.firstBlock == 1 && (h.blocksInUse == 0 || h.lastBlock == 0))
        throw fail("a first block is given but no blocks are in use");
    if (h.recordCount > std::uint64_t(h.blocksInUse) * std::uint64_t(h.blockCapacity()))
        throw fail(std::to_string(h.recordCount) + " records cannot fit " + std::to_string(h.blocksInUse)
                   + " blocks");
    // Every block in use starts inside the file, so the file reaches into the last of them.
    if (h.blocksInUse > 0
        && std::uint64_t(h.headerSize) + std::uint64_t(h.blocksInUse - 1) * std::uint64_t(h.blockSize) + 6 > fileSize)
        throw fail("the header counts " + std::to_string(h.blocksInUse) + " blocks in use, more than the file ("
                   + std::to_string(fileSize) + " bytes) holds");
    if (h.firstFreeBlock > h.blocksInFile)
        throw fail("the first free block " + std::to_string(h.firstFreeBlock) + " is beyond the "
                   + std::to_string(h.blocksInFile) + " blocks of the file");
    if (word(bytes, 0x3A) != h.blocksInFile)
        h.warnings.push_back("header words 0A/3A disagree");

    const std::span<const std::uint8_t> hdr = bytes.first(std::size_t(h.headerSize));
    h.raw.assign(hdr.begin(), hdr.end());
    h.extended = h.fileVersion >= 5 && !h.isIndexFile();
    if (h.extended) {
        if (hdr.size() < 0x78)
            throw fail("the header is too short for its version");
        h.encryption4 = dword(hdr, 0x5C);
        h.updateTime = dword(hdr, 0x60);
        h.storedCodePage = word(hdr, 0x6A);
    }
    return h;
}

TableHeader::Regions TableHeader::regions() const
{
    Regions r;
    const bool index = isIndexFile();
    r.fields = std::size_t(fieldCount);
    r.descriptorsAt = extended ? 0x78 : kFixedPart;
    r.nameAt = r.descriptorsAt + 2 * r.fields + 4 + (index ? 0 : 4 * r.fields);
    r.nameLength = fileVersion == 12 ? 261 : 79;
    return r;
}

HeaderLayout TableHeader::parseLayout(const std::filesystem::path& file) const
{
    auto fail = [&](const std::string& what) { return failure(file, what); };
    const std::span<const std::uint8_t> hdr(raw);
    const bool index = isIndexFile();
    const Regions r = regions();
    const std::size_t n = r.fields;
    const std::size_t s = r.descriptorsAt;
    const std::size_t t = r.nameLength;
    auto need = [&](std::size_t end, const char* what) {
        if (end > hdr.size())
            throw fail(std::string("the header ends inside the ") + what);
    };

    HeaderLayout layout;
    need(s + 2 * n, "field descriptors");
    int sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t code = hdr[s + 2 * i];
        const int size = hdr[s + 2 * i + 1];
        const std::string which = "field " + std::to_string(i + 1);
        if (!FieldCodec::isKnownType(code))
            throw fail(which + " has the unknown type code " + std::to_string(code));
        Field f;
        f.type = static_cast<FieldType>(code);
        f.size = size;
        const int fixed = FieldCodec::fixedSize(f.type);
        if (fixed != 0 && size != fixed)
            throw fail(which + " has size " + std::to_string(size) + ", its type needs "
                       + std::to_string(fixed));
        if ((f.type == FieldType::Alpha || f.type == FieldType::Bytes) && size < 1)
            throw fail(which + " has size 0");
        if (FieldCodec::isBlob(f.type) && size < 10)
            throw fail(which + " is a blob field shorter than its 10-byte descriptor");
        if (f.type == FieldType::Bcd && size > 32)
            throw fail(which + " has " + std::to_string(size) + " BCD decimals (at most 32)");
        sum += FieldCodec::storageSize(f);
        layout.fields.push_back(f);
    }
    const int expected = index ? sum + 6 : sum;
    if (expected != recordSize)
        throw fail("the record size " + std::to_string(recordSize)
                   + " differs from the fields' total " + std::to_string(expected));

    need(r.nameAt + t, "table name");
    std::size_t pos = r.nameAt + t;
    std::vector<std::string> rawNames;
    if (!index) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto rest = hdr.subspan(pos);
            const auto end = std::find(rest.begin(), rest.end(), std::uint8_t(0));
            if (end == rest.end())
                throw fail("the name of field " + std::to_string(i + 1) + " is not terminated");
            rawNames.emplace_back(rest.begin(), end);
            pos += rawNames.back().size() + 1;
        }
        if (extended) {
            const std::size_t numbersAt = pos;
            if (numbersAt + 2 * n <= hdr.size()) {
                if (std::size_t(word(hdr, 0x66)) + 0x58 != numbersAt)
                    layout.warnings.push_back("header word 66 does not point at the field numbers");
                pos = numbersAt + 2 * n;
                const auto rest = hdr.subspan(pos);
                const auto end = std::find(rest.begin(), rest.end(), std::uint8_t(0));
                if (end != rest.end())
                    layout.sortOrderId.assign(rest.begin(), end);
                else
                    layout.warnings.push_back("the sort order name is not terminated");
            } else {
                layout.warnings.push_back("the header ends before the field numbers");
            }
        }
    }

    std::optional<FieldCodec> codec;
    try {
        layout.codePage = textCodePage({fileVersion, extended, index, storedCodePage, sortOrder, layout.sortOrderId});
        codec.emplace(layout.codePage);
    } catch (const ParadoxError& e) {
        throw fail(e.what());
    }
    bool unnamed = false;
    for (std::size_t i = 0; i < rawNames.size(); ++i) {
        unnamed = unnamed || rawNames[i].empty();
        layout.fields[i].name = codec->toUtf8({reinterpret_cast<const std::uint8_t*>(rawNames[i].data()), rawNames[i].size()});
    }
    // Sorted names show a repeated one side by side; only a header with a
    // fault is scanned in field order, for the first fault's message.
    std::vector<std::string_view> sorted;
    sorted.reserve(rawNames.size());
    for (std::size_t i = 0; i < rawNames.size(); ++i)
        sorted.push_back(layout.fields[i].name);
    std::sort(sorted.begin(), sorted.end());
    if (unnamed || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        std::set<std::string_view> seen;
        for (std::size_t i = 0; i < rawNames.size(); ++i) {
            if (rawNames[i].empty())
                throw fail("field " + std::to_string(i + 1) + " has no name");
            if (!seen.insert(layout.fields[i].name).second)
                throw fail("two fields are named \"" + layout.fields[i].name + "\"");
        }
    }
    return layout;
}

void TableHeader::adoptLayout(const HeaderLayout& layout)
{
    fields = layout.fields;
    codePage = layout.codePage;
    sortOrderId = layout.sortOrderId;
    warnings.insert(warnings.end(), layout.warnings.begin(), layout.warnings.end());
    // The name it was written under differs from table to table of one layout.
    const Regions r = regions();
    const auto nameBytes = std::span<const std::uint8_t>(raw).subspan(r.nameAt, r.nameLength);
    tableName = FieldCodec(codePage).toUtf8(nameBytes);
}

TableHeader TableHeader::parse(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                               const std::filesystem::path& file)
{
    TableHeader h = parseCounts(bytes, fileSize, file);
    h.adoptLayout(h.parseLayout(file));
    return h;
}
TableHeader TableHeader::read(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        throw ParadoxError(file.string() + ": cannot be read (" + ec.message() + ")");
    std::ifstream in(file, std::ios::binary | std::ios::in);
    if (!in)
        throw ParadoxError(file.string() + ": cannot be opened for reading");
    // A header is at most 64 KB.
    std::vector<std::uint8_t> bytes(std::min<std::uintmax_t>(size, 0x10000));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (in.gcount() != std::streamsize(bytes.size()))
        throw ParadoxError(file.string() + ": reading the header failed");
    return parse(bytes, size, file);
}

TableInfo TableHeader::info(const std::filesystem::path& file) const
{
    TableInfo i;
    i.file = file;
    i.fileVersion = fileVersion;
    i.keyed = keyed();
    i.keyFieldCount = keyFieldCount;
    i.recordSize = recordSize;
    i.blockSize = blockSize;
    i.recordCount = recordCount;
    i.codePage = codePage;
    i.sortOrder = sortOrder;
    i.sortOrderId = sortOrderId;
    i.encrypted = encrypted();
    i.fields = fields;
    return i;
}

}  // namespace korvix::px
