#include "app/exe/Modules.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace korvix {
namespace {

// Beside the executable itself (links resolved), so that a link to it in
// another folder finds the modules too.
QString moduleFolder()
{
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(executable).absolutePath() + QStringLiteral("/" KORVIX_MODULE_FOLDER);
}

QString fileName(Module module)
{
    switch (module) {
    case Module::Commands:
        return QStringLiteral(KORVIX_COMMANDS_MODULE);
    case Module::Windows:
        return QStringLiteral(KORVIX_WINDOWS_MODULE);
    case Module::Workbooks:
        return QStringLiteral(KORVIX_WORKBOOKS_MODULE);
    case Module::Hashes:
        return QStringLiteral(KORVIX_HASHES_MODULE);
    case Module::Secrets:
        return QStringLiteral(KORVIX_SECRETS_MODULE);
    case Module::Shares:
        return QStringLiteral(KORVIX_SHARES_MODULE);
    case Module::Access:
        return QStringLiteral(KORVIX_ACCESS_MODULE);
    }
    return {};
}

}  // namespace

void* moduleFunction(Module module, const char* symbol, QString* error)
{
    const QString path = QDir::cleanPath(moduleFolder() + QLatin1Char('/') + fileName(module));
    // Global: the windows module, loaded after the commands module, binds to
    // its copy of the core; loaded for good, as Qt's own plugins are.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL);
    void* function = handle ? ::dlsym(handle, symbol) : nullptr;
    if (!function && error) {
        const char* why = ::dlerror();
        QString reason = why ? QString::fromLocal8Bit(why) : QStringLiteral("no %1").arg(QLatin1String(symbol));
        // The loader's reason starts with the path already said.
        if (reason.startsWith(path + QStringLiteral(": ")))
            reason.remove(0, path.size() + 2);
        *error = QStringLiteral("cannot load %1: %2").arg(path, reason);
    }
    return function;
}

}  // namespace korvix
