#include "app/exe/ModuleLoaders.h"

#include "app/Dialogs.h"
#include "app/exe/Modules.h"
#include "app/shares/SecretService.h"
#include "app/shares/ShareService.h"
#include "cpk/export/CpkWorkbookWriter.h"
#include "cpk/qa/AccessReader.h"
#include "testplan/TestPlanWorkbookWriter.h"
#include "tsdb/DataError.h"
#include "tsdb/Sha256Maker.h"

#include <QFileInfo>

#include <stdexcept>

namespace korvix {
namespace {

// Loads `module` and runs its installer; false and the reason when it cannot.
bool installFromModule(Module module, QString* error)
{
    const auto install = reinterpret_cast<InstallModuleFunction>(moduleFunction(module, kInstallModule, error));
    if (install)
        install();
    return install != nullptr;
}

bool loadCpkWorkbook(const GridModel& grid, const CpkWorkbookLayout& layout, const QString& fileName, QString* error,
                     const std::vector<ScreeningRow>& screening, const std::vector<ItemByStation>& stations)
{
    return installFromModule(Module::Workbooks, error) &&
           cpkWorkbookWriter()(grid, layout, fileName, error, screening, stations);
}

bool loadTestPlanWorkbook(const testplan::TestPlanState& state, const QString& fileName, Watcher watcher)
{
    QString error;
    if (!installFromModule(Module::Workbooks, &error)) {
        showMessage(QStringLiteral("%1 cannot be written: %2").arg(QFileInfo(fileName).fileName(), error),
                    MessageIcon::None);
        return false;
    }
    return testplan::testPlanWorkbookWriter()(state, fileName, watcher);
}

std::unique_ptr<tsdb::Sha256State> loadSha256(QString* why)
{
    return installFromModule(Module::Hashes, why) ? tsdb::sha256Maker()(why) : nullptr;
}

// The Secret Service's module, installed before a password is asked for;
// SecretStore::Error with the reason when it cannot be loaded.
const SecretService& loadedSecretService()
{
    QString error;
    if (!installFromModule(Module::Secrets, &error))
        throw SecretStore::Error(error.toStdString());
    return *secretService();
}

const SecretService kSecretServiceLoader = {
    [](SecretStore::Kind kind, const QString& address) { return loadedSecretService().lookUp(kind, address); },
    [](SecretStore::Kind kind, const QString& address, const QString& password) {
        loadedSecretService().store(kind, address, password);
    },
    [](SecretStore::Kind kind, const QString& address) { loadedSecretService().clear(kind, address); },
};

// The shares' module, installed before a share is first reached; nullptr
// and the reason when it cannot be loaded.
const ShareService* loadedShareService(QString* error)
{
    return installFromModule(Module::Shares, error) ? shareService() : nullptr;
}

const ShareService kShareServiceLoader = {
    [](const SharePath& share, const ShareMount::Credentials& credentials, std::chrono::milliseconds deadline,
       const std::function<bool()>& cancelRequested) {
        MountAnswer failed;
        const ShareService* service = loadedShareService(&failed.error);
        return service ? service->mount(share, credentials, deadline, cancelRequested) : failed;
    },
    [](const QString& uri, std::chrono::milliseconds deadline) {
        QString error;
        const ShareService* service = loadedShareService(&error);
        return service ? service->unmount(uri, deadline) : error;
    },
    [](const QString& path, qint64 bytes) {
        QString error;
        const ShareService* service = loadedShareService(&error);
        if (!service)
            throw std::runtime_error(QStringLiteral("%1: %2").arg(path, error).toStdString());
        return service->readFileStart(path, bytes);
    },
};

std::unique_ptr<AccessReader> loadAccessFile(const QString& file)
{
    QString error;
    if (!installFromModule(Module::Access, &error))
        throw tsdb::DataError(QStringLiteral("%1 cannot be read: %2").arg(file, error));
    return accessOpener()(file);
}

}  // namespace

void installModuleLoaders()
{
    setAccessOpener(&loadAccessFile);
    setShareService(&kShareServiceLoader);
    setSecretService(&kSecretServiceLoader);
    tsdb::setSha256Maker(&loadSha256);
    setCpkWorkbookWriter(&loadCpkWorkbook);
    testplan::setTestPlanWorkbookWriter(&loadTestPlanWorkbook);
}

}  // namespace korvix
