#include "app/shares/ShareService.h"

#include "app/InstalledFunction.h"

#include <stdexcept>

namespace korvix {
namespace {

const QString kNoService = QStringLiteral("station shares cannot be reached in this run");

}  // namespace

void setShareService(const ShareService* service)
{
    installedFunction<const ShareService*>() = service;
}

const ShareService* shareService()
{
    return installedFunction<const ShareService*>();
}

MountAnswer mountVolume(const SharePath& share, const ShareMount::Credentials& credentials,
                        std::chrono::milliseconds deadline, const std::function<bool()>& cancelRequested)
{
    if (!shareService())
        return {QString(), false, kNoService};
    return shareService()->mount(share, credentials, deadline, cancelRequested);
}

QString unmountVolume(const QString& uri, std::chrono::milliseconds deadline)
{
    return shareService() ? shareService()->unmount(uri, deadline) : kNoService;
}

std::optional<ShareFileStart> ReadShareFileStart(const QString& path, qint64 bytes)
{
    if (!shareService())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, kNoService).toStdString());
    return shareService()->readFileStart(path, bytes);
}

}  // namespace korvix
