#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace korvix {

// A profile file in the Windows form ("[section]", "key=value", ";" comments)
// that keeps every line it does not change, so rewriting a few values leaves
// the rest of a hand-edited file as it was. Section and key names compare
// case-insensitively, as the profile and registry functions they replace do;
// the first occurrence wins.
class IniFile {
public:
    // Reads `path`; a missing file is an empty profile. False (and the profile
    // left empty, the reason naming the file in `errorText`) when the file
    // cannot be read whole, so a profile cut short is never taken for the file.
    bool load(const QString& path, QString* errorText = nullptr);
    // Replaces the file atomically (app/AtomicFile.h): readers see the old or
    // the new content; after a failure the file is as it was.
    bool save(const QString& path, QString* errorText = nullptr) const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    // Adds an empty section unless it exists.
    void ensureSection(const QString& section);
    bool hasSection(const QString& section) const;
    QStringList keys(const QString& section) const;

    QString toText() const;
    void fromText(const QString& text);

private:
    int sectionLine(const QString& section) const;  // -1 when absent
    int sectionEnd(int headerLine) const;           // first line after its body
    int keyLine(int headerLine, const QString& key) const;

    QStringList m_lines;
};

}  // namespace korvix
