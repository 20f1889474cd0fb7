// A Paradox table (.DB): any file ends in its records or a ParadoxError.
// The mutation test damages whole tables at random; this one follows the
// reader's branches.
#include "tsdb/paradox/TableReader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace korvix::px;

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
    try {
        auto reader = TableReader::open(file);
        Record record;
        std::uint64_t records = 0;
        while (reader->next(record)) {
            if (++records * reader->info().recordSize > size || record.size() != reader->info().fields.size()) {
                std::fprintf(stderr, "a record the file cannot hold\n");
                std::abort();
            }
        }
    } catch (const ParadoxError&) {
    }
    return 0;
}
