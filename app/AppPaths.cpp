#include "app/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace korvix::AppPaths {
namespace {

const QString kFolderName = QStringLiteral("Korvix4100Tools");

QString ensured(const QString& folder)
{
    QDir().mkpath(folder);
    return folder;
}

QString overrideRoot()
{
    return qEnvironmentVariable(kRootOverrideVariable);
}

}  // namespace

QString configFolder()
{
    const QString root = overrideRoot();
    if (!root.isEmpty())
        return ensured(QDir(root).filePath(QStringLiteral("config")));
    return ensured(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                       .filePath(kFolderName));
}

QString dataFolder()
{
    const QString root = overrideRoot();
    if (!root.isEmpty())
        return ensured(QDir(root).filePath(QStringLiteral("data")));
    return ensured(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                       .filePath(kFolderName));
}

QString settingsFile()
{
    return QDir(configFolder()).filePath(kFolderName + QStringLiteral(".ini"));
}

QString registryFile()
{
    return QDir(configFolder()).filePath(QStringLiteral("odbc.ini"));
}

QString qaDatabaseFile()
{
    return QDir(dataFolder()).filePath(QStringLiteral("QAData.db"));
}

}  // namespace korvix::AppPaths
