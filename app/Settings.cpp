#include "app/Settings.h"

#include "app/AppPaths.h"

#include <QSettings>
#include <QStringList>
#include <cmath>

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

void Settings::set(const QString& key, const QString& value)
{
    QSettings store(AppPaths::settingsFile(), QSettings::IniFormat);
    store.setValue(settingsKey(key), value);
    store.sync();
}

double Settings::getNumber(const QString& key, double defaultValue)
{
    bool ok = false;
    const double value = get(key, defaultValue).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : defaultValue;
}

}  // namespace korvix
