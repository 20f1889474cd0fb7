#include "app/shares/DriveLinks.h"

#include "app/AppPaths.h"
#include "app/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace korvix::DriveLinks {
namespace {

constexpr char kLetters[] = {'J', 'L', 'M'};

QString markerPath(char letter)
{
    return QDir(folder()).filePath(QStringLiteral(".%1.mount").arg(QLatin1Char(letter)));
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)))
                                 .toStdString());
}

void writeMarker(char letter, const QString& uri, const QString& target)
{
    QString error;
    if (!AtomicFile::write(markerPath(letter), (uri + QLatin1Char('\n') + target + QLatin1Char('\n')).toUtf8(), &error))
        throw std::runtime_error(("The drive record cannot be written: " + error).toStdString());
}

}  // namespace

QString folder()
{
    const QString path = QDir(AppPaths::dataFolder()).filePath(QStringLiteral("drives"));
    QDir().mkpath(path);
    return path;
}

QString linkPath(char letter)
{
    return QDir(folder()).filePath(QString(QLatin1Char(letter)));
}

std::optional<Drive> current(char letter)
{
    const QFileInfo link(linkPath(letter));
    if (!link.isSymLink())
        return std::nullopt;
    Drive drive;
    drive.target = link.symLinkTarget();
    QFile marker(markerPath(letter));
    if (marker.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(marker.readAll()).split(QLatin1Char('\n'));
        // A marker left from another target says nothing about this one.
        if (lines.size() >= 2 && lines[1] == drive.target)
            drive.mountedUri = lines[0];
    }
    return drive;
}

void replace(char letter, const QString& target, const QString& mountedUri)
{
    if (mountedUri.isEmpty())
        QFile::remove(markerPath(letter));
    else
        writeMarker(letter, mountedUri, target);
    const QString path = linkPath(letter);
    const QString temporary = path + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray targetBytes = QFile::encodeName(target);
    const QByteArray temporaryBytes = QFile::encodeName(temporary);
    if (::symlink(targetBytes.constData(), temporaryBytes.constData()) != 0)
        fail(QStringLiteral("Drive %1: cannot be linked").arg(QLatin1Char(letter)));
    if (::rename(temporaryBytes.constData(), QFile::encodeName(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(temporaryBytes.constData());
        errno = saved;
        fail(QStringLiteral("Drive %1: cannot be linked").arg(QLatin1Char(letter)));
    }
}

void remove(char letter)
{
    ::unlink(QFile::encodeName(linkPath(letter)).constData());
    QFile::remove(markerPath(letter));
}

bool isTargetInUse(const QString& target, char except)
{
    for (char letter : kLetters) {
        if (letter == except)
            continue;
        if (const auto drive = current(letter); drive && drive->target == target)
            return true;
    }
    return false;
}

QString mountedUriOf(const QString& target)
{
    for (char letter : kLetters) {
        if (const auto drive = current(letter); drive && drive->target == target && !drive->mountedUri.isEmpty())
            return drive->mountedUri;
    }
    return QString();
}

}  // namespace korvix::DriveLinks
