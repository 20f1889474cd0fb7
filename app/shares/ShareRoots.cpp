#include "app/shares/ShareRoots.h"

#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace korvix::ShareRoots {
namespace {

QString childFolder(const QString& parent, const QString& name)
{
    const QDir dir(parent);
    const QStringList children = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& child : children) {
        if (child.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(child);
    }
    return QString();
}

}  // namespace

QStringList roots()
{
    QStringList result;
    const QStringList parts = Settings::get(QStringLiteral("ShareRoots"), QString()).split(QLatin1Char(':'));
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            result << part.trimmed();
    }
    return result;
}

QString find(const SharePath& share, const QStringList& roots)
{
    for (const QString& root : roots) {
        const QString host = childFolder(root, share.host);
        if (host.isEmpty())
            continue;
        const QString folder = childFolder(host, share.share);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QFileInfo(folder).absoluteFilePath();
    }
    return QString();
}

}  // namespace korvix::ShareRoots
