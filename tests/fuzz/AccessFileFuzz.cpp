// The .mdb import of a QA database through mdbtools: any file is imported or
// refused in one line, never a crash. It runs in a QA database of its own and
// with a session bus that does not exist, so no run can reach the user's
// files or passwords (a password to move is a refusal of the Secret Service).
#include "FuzzScratch.h"

#include "app/shares/LibsecretService.h"
#include "cpk/qa/MdbAccessReader.h"
#include "cpk/qa/QaDataImport.h"
#include "tsdb/DataError.h"

#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace korvix;

// The import takes mdbtools' complaints off standard error while it reads;
// sanitizer reports go to a copy of it so that they are still seen.
extern "C" void __sanitizer_set_report_fd(void* fd);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(::dup(STDERR_FILENO))));
    QByteArray root = QFile::encodeName(QDir::tempPath() + QStringLiteral("/korvix-fuzz-root-XXXXXX"));
    if (!::mkdtemp(root.data())) {
        std::fprintf(stderr, "cannot make a root folder under %s\n", qPrintable(QDir::tempPath()));
        std::abort();
    }
    ::setenv("KORVIX4100_ROOT", root.constData(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvix-fuzz-bus", 1);
    ::unsetenv("DISPLAY");
    // As the program's Access and secrets modules install them.
    setAccessOpener(&OpenMdbAccessFile);
    setSecretService(&LibsecretService());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString file = fuzz::writeScratchFile(".mdb", data, size);
    try {
        QaDataImport::Import(file, true);
    } catch (const tsdb::DataError& e) {
        fuzz::requireOneLine("the refusal of an .mdb file", e.description());
    } catch (const SecretStore::Error& e) {
        fuzz::requireOneLine("the refusal of the Secret Service", QString::fromUtf8(e.what()));
    }
    return 0;
}
