#include "PxlibOracle.h"

extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace korvix::test::pxlib {

namespace {

struct Errors {
    std::string last;
};

void collectError(pxdoc_t*, int level, const char* msg, void* data)
{
    // Warnings (e.g. about the header) do not make a read fail.
    if (level != PX_Warning && data)
        static_cast<Errors*>(data)->last = msg ? msg : "";
}

std::string iconvName(int codePage)
{
    return "CP" + std::to_string(codePage);
}

std::string hex(const char* p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string real(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

bool isBlob(int type)
{
    return type == pxfMemoBLOb || type == pxfBLOb || type == pxfFmtMemoBLOb || type == pxfOLE
           || type == pxfGraphic;
}

// Owns a pxlib document and its FILE.
class Doc {
public:
    Doc(const std::string& file, const char* mode) : m_fp(std::fopen(file.c_str(), mode))
    {
        if (!m_fp)
            throw std::runtime_error("pxlib oracle: cannot open " + file);
        m_doc = PX_new3(collectError, nullptr, nullptr, nullptr, &m_errors);
        if (!m_doc) {
            std::fclose(m_fp);
            throw std::runtime_error("pxlib oracle: PX_new3 failed");
        }
    }
    ~Doc()
    {
        if (m_open)
            PX_close(m_doc);
        PX_delete(m_doc);
        std::fclose(m_fp);
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;

    pxdoc_t* get() const { return m_doc; }
    FILE* fp() const { return m_fp; }
    void setOpen() { m_open = true; }
    std::runtime_error error(const std::string& what) const
    {
        return std::runtime_error("pxlib oracle: " + what
                                  + (m_errors.last.empty() ? "" : " (" + m_errors.last + ")"));
    }

private:
    FILE* m_fp = nullptr;
    pxdoc_t* m_doc = nullptr;
    Errors m_errors;
    bool m_open = false;
};

int pxlibType(px::FieldType t)
{
    return static_cast<int>(t);
}

}  // namespace

namespace {

std::vector<std::vector<std::string>> readOpened(Doc& doc, const std::string& dbFile);

}  // namespace

std::vector<std::vector<std::string>> readAll(const std::string& dbFile)
{
    Doc doc(dbFile, "rb");
    if (PX_open_fp(doc.get(), doc.fp()) < 0)
        throw doc.error("cannot open " + dbFile);
    doc.setOpen();
    return readOpened(doc, dbFile);
}

namespace {

// Opens both files and attaches the index; pxlib keeps the entries in the
// table's document, filled when attached.
void openWithIndex(Doc& doc, Doc& index, const std::string& dbFile, const std::string& pxFile)
{
    if (PX_open_fp(index.get(), index.fp()) < 0)
        throw index.error("cannot open " + pxFile);
    index.setOpen();
    if (PX_read_primary_index(index.get()) < 0)
        throw index.error("cannot read the primary index " + pxFile);
    if (PX_open_fp(doc.get(), doc.fp()) < 0)
        throw doc.error("cannot open " + dbFile);
    doc.setOpen();
    if (PX_add_primary_index(doc.get(), index.get()) < 0)
        throw doc.error("cannot attach the primary index " + pxFile + " to " + dbFile);
}

}  // namespace

std::vector<IndexEntry> readPrimaryIndex(const std::string& dbFile, const std::string& pxFile)
{
    Doc index(pxFile, "rb");
    Doc doc(dbFile, "rb");
    openWithIndex(doc, index, dbFile, pxFile);
    const auto* entries = static_cast<const pxpindex_t*>(doc.get()->px_indexdata);
    const int keySize = index.get()->px_head->px_recordsize - 6;
    std::vector<IndexEntry> out;
    for (int i = 0; i < doc.get()->px_indexdatalen; ++i) {
        const pxpindex_t& e = entries[i];
        out.push_back({e.level, e.blocknumber, e.numrecords, e.myblocknumber,
                       e.data ? hex(e.data, keySize) : std::string()});
    }
    return out;
}

std::vector<std::vector<std::string>> readAllWithIndex(const std::string& dbFile,
                                                       const std::string& pxFile)
{
    Doc index(pxFile, "rb");
    Doc doc(dbFile, "rb");
    openWithIndex(doc, index, dbFile, pxFile);
    return readOpened(doc, dbFile);
}

namespace {

std::vector<std::vector<std::string>> readOpened(Doc& doc, const std::string& dbFile)
{
    const int nFields = PX_get_num_fields(doc.get());
    pxfield_t* fields = PX_get_fields(doc.get());
    for (int f = 0; f < nFields; ++f)
        if (isBlob(fields[f].px_ftype))
            throw std::runtime_error("pxlib oracle: " + dbFile + " has blob fields, which pxlib cannot read");
    PX_set_targetencoding(doc.get(), "UTF-8");

    // pxlib reads a blank Number or Currency as 0, a blank Long, Date or Time as
    // its lowest value and a blank Timestamp as 0, so blanks are decided from
    // the field's stored bytes: an Alpha field starting with NUL, any other all
    // zero (no value encodes so).
    std::vector<int> offsets;
    int recordSize = 0;
    for (int f = 0; f < nFields; ++f) {
        offsets.push_back(recordSize);
        recordSize += fields[f].px_flen;
    }
    if (recordSize != PX_get_recordsize(doc.get()))
        throw std::runtime_error("pxlib oracle: the fields of " + dbFile + " do not add up to its record size");
    std::vector<char> raw(std::size_t(recordSize) + 1);
    auto blank = [&](int f) {
        const char* p = raw.data() + offsets[std::size_t(f)];
        if (fields[f].px_ftype == pxfAlpha)
            return p[0] == 0;
        return std::all_of(p, p + fields[f].px_flen, [](char c) { return c == 0; });
    };

    std::vector<std::vector<std::string>> rows;
    const int n = PX_get_num_records(doc.get());
    for (int r = 0; r < n; ++r) {
        if (!PX_get_record(doc.get(), r, raw.data()))
            throw doc.error("cannot read the bytes of record " + std::to_string(r) + " of " + dbFile);
        pxval_t** values = PX_retrieve_record(doc.get(), r);
        if (!values)
            throw doc.error("cannot read record " + std::to_string(r) + " of " + dbFile);
        std::vector<std::string> row;
        for (int f = 0; f < nFields; ++f) {
            pxval_t* v = values[f];
            if (blank(f)) {
                row.emplace_back("<null>");
            } else {
                switch (fields[f].px_ftype) {
                case pxfShort: case pxfLong: case pxfAutoInc: case pxfLogical: case pxfDate: case pxfTime:
                    row.push_back(std::to_string(v->value.lval));
                    break;
                case pxfNumber: case pxfCurrency: case pxfTimestamp:
                    row.push_back(real(v->value.dval));
                    break;
                case pxfBytes:
                    row.push_back(hex(v->value.str.val, v->value.str.len));
                    break;
                default:
                    row.emplace_back(v->value.str.val ? v->value.str.val : "");
                    break;
                }
            }
            if (v->type != pxfShort && v->type != pxfLong && v->type != pxfAutoInc
                && v->type != pxfLogical && v->type != pxfDate && v->type != pxfTime
                && v->type != pxfNumber && v->type != pxfCurrency && v->type != pxfTimestamp
                && v->value.str.val)
                doc.get()->free(doc.get(), v->value.str.val);
            doc.get()->free(doc.get(), v);
        }
        doc.get()->free(doc.get(), values);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::string format(const px::Value& value)
{
    using K = px::Value::Kind;
    switch (value.kind) {
    case K::Null: return "<null>";
    case K::Integer: case K::Logical: case K::Date: case K::Time: return std::to_string(value.integer);
    case K::Real: case K::Timestamp: return real(value.real);
    case K::Text: return value.text;
    case K::Bytes: return hex(value.text.data(), int(value.text.size()));
    }
    return {};
}

void writeTable(const std::string& dbFile, const std::vector<px::Field>& fields,
                const std::vector<px::Record>& rows, int keyFieldCount, int codePage)
{
    // pxlib frees the field array and names with its own allocator.
    Doc doc(dbFile, "w+b");
    pxdoc_t* d = doc.get();
    auto* pxFields = static_cast<pxfield_t*>(d->malloc(d, sizeof(pxfield_t) * fields.size(), "fields"));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        pxFields[i].px_fname = PX_strdup(d, fields[i].name.c_str());
        pxFields[i].px_ftype = static_cast<char>(pxlibType(fields[i].type));
        pxFields[i].px_flen = fields[i].type == px::FieldType::Bcd ? 17 : fields[i].size;
        pxFields[i].px_fdc = fields[i].type == px::FieldType::Bcd ? fields[i].size : 0;
    }
    const int type = keyFieldCount > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB;
    if (PX_create_fp(d, pxFields, int(fields.size()), doc.fp(), type) < 0)
        throw doc.error("cannot create " + dbFile);
    doc.setOpen();
    if (keyFieldCount > 0)
        PX_set_value(d, "numprimkeys", float(keyFieldCount));
    PX_set_value(d, "codepage", float(codePage));
    PX_set_parameter(d, "targetencoding", iconvName(codePage).c_str());
    PX_set_parameter(d, "inputencoding", "UTF-8");

    for (const px::Record& row : rows) {
        if (row.size() != fields.size())
            throw std::runtime_error("pxlib oracle: a row has the wrong number of values");
        std::vector<pxval_t> vals(fields.size());
        std::vector<pxval_t*> ptrs(fields.size());
        std::vector<std::string> texts(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            pxval_t& v = vals[i];
            std::memset(&v, 0, sizeof v);
            v.type = pxlibType(fields[i].type);
            const px::Value& in = row[i];
            v.isnull = in.isNull() ? 1 : 0;
            switch (fields[i].type) {
            case px::FieldType::Number: case px::FieldType::Currency: case px::FieldType::Timestamp:
                v.value.dval = in.kind == px::Value::Kind::Integer ? double(in.integer) : in.real;
                break;
            case px::FieldType::Alpha: case px::FieldType::Bytes: case px::FieldType::Memo:
            case px::FieldType::FormattedMemo: case px::FieldType::Blob: case px::FieldType::Ole:
            case px::FieldType::Graphic:
                texts[i] = in.text;
                v.value.str.val = texts[i].data();
                v.value.str.len = int(texts[i].size());
                break;
            case px::FieldType::Bcd: {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.*f", fields[i].size,
                              in.kind == px::Value::Kind::Integer ? double(in.integer) : in.real);
                texts[i] = buf;
                v.value.str.val = texts[i].data();
                v.value.str.len = int(texts[i].size());
                break;
            }
            default:
                v.value.lval = in.integer;
                break;
            }
            ptrs[i] = &v;
        }
        if (PX_insert_record(d, ptrs.data()) < 0)
            throw doc.error("cannot insert a record into " + dbFile);
    }

    if (keyFieldCount > 0) {
        std::string pxFile = dbFile;
        const auto dot = pxFile.find_last_of('.');
        pxFile = (dot == std::string::npos ? pxFile : pxFile.substr(0, dot)) + ".PX";
        Doc index(pxFile, "w+b");
        pxdoc_t* x = index.get();
        auto* keys = static_cast<pxfield_t*>(x->malloc(x, sizeof(pxfield_t) * std::size_t(keyFieldCount), "keys"));
        for (int i = 0; i < keyFieldCount; ++i) {
            keys[i].px_fname = PX_strdup(x, fields[std::size_t(i)].name.c_str());
            keys[i].px_ftype = static_cast<char>(pxlibType(fields[std::size_t(i)].type));
            keys[i].px_flen = pxFields[i].px_flen;
            keys[i].px_fdc = pxFields[i].px_fdc;
        }
        if (PX_create_fp(x, keys, keyFieldCount, index.fp(), pxfFileTypPrimIndex) < 0)
            throw index.error("cannot create " + pxFile);
        index.setOpen();
        if (PX_write_primary_index(d, x) < 0)
            throw index.error("cannot write the primary index " + pxFile);
    }
}

}  // namespace korvix::test::pxlib
