#pragma once

#include <QString>
#include <QVariant>

class QSettings;

#include <functional>
#include <utility>
#include <vector>

namespace korvix {

// The per-user settings store: INI file, group "Settings", text values.
// Absent keys yield the caller's default converted to text.
class Settings {
public:
    static QString get(const QString& key, const QVariant& defaultValue);
    // Each change rewrites the file atomically (app/AtomicFile.h). When that
    // fails, the file keeps its old values, the reason is shown as a warning
    // through the dialog seam and the result is false.
    static bool set(const QString& key, const QString& value);
    // Several values in one write (and at most one warning).
    static bool setValues(const std::vector<std::pair<QString, QString>>& values);
    static bool contains(const QString& key);
    // Removes the key in the same checked way; false (after a warning) when
    // the file could not be rewritten.
    static bool remove(const QString& key);
    // A stored value that is not a number falls back to the default.
    static double getNumber(const QString& key, double defaultValue);

private:
    // Applies `edit` to a copy of the file, which then replaces it.
    static bool rewrite(const std::function<void(QSettings&)>& edit);
};

}  // namespace korvix
