// A Paradox table (.DB): any file ends in its records or a ParadoxError,
// and ends the same when read through the layouts kept from the inputs
// before it, and when read whole and held as its stored records. The
// mutation test damages whole tables at random; this one follows the
// reader's branches.
#include "tsdb/paradox/HeaderLayouts.h"
#include "tsdb/paradox/StoredRecords.h"
#include "tsdb/paradox/TableReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace korvix::px;

namespace {

// Values as the codec gave them; a real compared by its bits, so that a
// stored NaN equals itself.
std::string shown(const Value& v)
{
    std::string out = std::to_string(int(v.kind)) + ":";
    if (v.kind == Value::Kind::Real) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v.real, sizeof bits);
        return out + std::to_string(bits);
    }
    return out + std::to_string(v.integer) + ":" + v.text;
}

// Every record's every value, or the error: read record by record, or the
// whole file held as its stored records (tables it can hold only).
std::string everyValue(const std::filesystem::path& file, bool stored)
{
    std::string out;
    try {
        if (stored) {
            auto reader = TableReader::openWhole(file);
            if (!StoredRecords::canHold(reader->info()))
                return {};
            const StoredRecords records = readStoredRecords(*reader);
            for (std::size_t r = 0; r < records.count(); ++r)
                for (std::size_t f = 0; f < records.info().fields.size(); ++f)
                    out += shown(records.value(r, f)) + ";";
        } else {
            auto reader = TableReader::open(file);
            if (!StoredRecords::canHold(reader->info()))
                return {};
            Record record;
            while (reader->next(record))
                for (const Value& v : record)
                    out += shown(v) + ";";
        }
    } catch (const ParadoxError& e) {
        out = std::string("error: ") + e.what();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = std::filesystem::temp_directory_path() / ("korvix-fuzz-" + std::to_string(::getpid()) + ".db");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write the scratch file %s\n", file.c_str());
            std::abort();
        }
    }
    // The records' count and first fields, or the error.
    const auto outcome = [&](HeaderLayouts* layouts) {
        std::string out;
        try {
            auto reader = TableReader::open(file, layouts);
            Record record;
            std::uint64_t records = 0;
            while (reader->next(record)) {
                if (++records * reader->info().recordSize > size || record.size() != reader->info().fields.size()) {
                    std::fprintf(stderr, "a record the file cannot hold\n");
                    std::abort();
                }
            }
            out = std::to_string(records);
            for (const Field& f : reader->info().fields)
                out += ";" + f.name + "/" + std::to_string(int(f.type)) + "/" + std::to_string(f.size);
        } catch (const ParadoxError& e) {
            out = e.what();
        }
        return out;
    };
    static HeaderLayouts kept;
    if (outcome(nullptr) != outcome(&kept)) {
        std::fprintf(stderr, "a kept layout changed how a table reads\n");
        std::abort();
    }
    const std::string streamed = everyValue(file, false), held = everyValue(file, true);
    if (streamed != held) {
        std::fprintf(stderr, "the stored records differ from the records read one by one:\n  read: %.300s\n  held: %.300s\n",
                     streamed.c_str(), held.c_str());
        std::abort();
    }
    return 0;
}
