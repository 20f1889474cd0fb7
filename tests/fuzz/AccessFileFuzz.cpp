// The .mdb import reads the two tables of a QA database through mdbtools:
// any file gives its tables or a one-line tsdb::DataError, never a crash.
#include "FuzzScratch.h"

#include "cpk/qa/AccessFile.h"
#include "tsdb/DataError.h"

#include <cstdint>
#include <unistd.h>

using namespace korvix;

// The import takes mdbtools' complaints off standard error while it reads;
// sanitizer reports go to a copy of it so that they are still seen.
extern "C" void __sanitizer_set_report_fd(void* fd);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(::dup(STDERR_FILENO))));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString file = fuzz::writeScratchFile(".mdb", data, size);
    try {
        ReadAccessTables(file, {QStringLiteral("TestInfor"), QStringLiteral("TPInformation")});
    } catch (const tsdb::DataError& e) {
        fuzz::requireOneLine("the refusal of an .mdb file", e.description());
    }
    return 0;
}
