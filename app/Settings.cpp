#include "app/Settings.h"

#include "app/AppPaths.h"
#include "app/AtomicFile.h"
#include "app/Dialogs.h"
#include "app/ScopedFolderLock.h"
#include "app/WholeFile.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <cmath>
#include <stdexcept>

namespace korvix {
namespace {

const QString kGroup = QStringLiteral("Settings");

QString settingsKey(const QString& key)
{
    return kGroup + QLatin1Char('/') + key;
}

}  // namespace

QString Settings::get(const QString& key, const QVariant& defaultValue)
{
    const QSettings store(AppPaths::settingsFile(), QSettings::IniFormat);
    const QVariant value = store.value(settingsKey(key));
    if (!value.isValid())
        return defaultValue.toString();
    // A hand-edited value with an unquoted comma reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool Settings::set(const QString& key, const QString& value)
{
    return setValues({{key, value}});
}

bool Settings::setValues(const std::vector<std::pair<QString, QString>>& values)
{
    return rewrite([&values](QSettings& store) {
        for (const auto& [key, value] : values)
            store.setValue(settingsKey(key), value);
    });
}

namespace {

// Edits the settings file under the config folder's lock; the reason it
// could not, or an empty text. No message is shown here: every other run of
// the tool would wait on the lock while the box is open.
QString rewriteLocked(const std::function<void(QSettings&)>& edit)
{
    const QString path = AppPaths::settingsFile();
    const ScopedFolderLock lock(AppPaths::configFolder());
    // A file read only in part is never written back: that would drop the
    // values after the failing read.
    QByteArray current;
    QString readError;
    if (readWholeFile(path, current, readError) == WholeFileRead::Failed)
        return QStringLiteral("cannot read %1: %2").arg(path, readError);
    // QSettings keeps its own format (quoting, escapes) but does not report
    // every failure of its own file replacement: it edits a copy, which then
    // replaces the file through the checked write.
    QString reason;
    const bool written = AtomicFile::writeWith(
        path,
        [&](const QString& copy) {
            QFile out(copy);
            if (!out.open(QIODevice::WriteOnly) || out.write(current) != current.size() || !out.flush())
                return out.errorString();
            out.close();
            QSettings store(copy, QSettings::IniFormat);
            edit(store);
            store.sync();
            return store.status() == QSettings::NoError ? QString() : QStringLiteral("the settings file cannot be written");
        },
        &reason);
    if (!written && reason.isEmpty())
        reason = QStringLiteral("the settings file cannot be written");
    return written ? QString() : reason;
}

}  // namespace

bool Settings::rewrite(const std::function<void(QSettings&)>& edit)
{
    const QString reason = rewriteLocked(edit);
    if (!reason.isEmpty())
        showMessage(QStringLiteral("The settings could not be saved: %1").arg(reason), MessageIcon::Warning);
    return reason.isEmpty();
}

bool Settings::contains(const QString& key)
{
    const QSettings store(AppPaths::settingsFile(), QSettings::IniFormat);
    return store.contains(settingsKey(key));
}

bool Settings::remove(const QString& key)
{
    return rewrite([&key](QSettings& store) { store.remove(settingsKey(key)); });
}

double Settings::getNumber(const QString& key, double defaultValue)
{
    bool ok = false;
    const double value = get(key, defaultValue).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : defaultValue;
}

}  // namespace korvix
