#pragma once

#include <QString>
#include <QVariant>

namespace korvix {

// The per-user settings store: INI file, group "Settings", text values.
// Absent keys yield the caller's default converted to text.
class Settings {
public:
    static QString get(const QString& key, const QVariant& defaultValue);
    static void set(const QString& key, const QString& value);
    // A stored value that is not a number falls back to the default.
    static double getNumber(const QString& key, double defaultValue);
};

}  // namespace korvix
