#include "app/IniFile.h"

#include "app/AtomicFile.h"
#include "app/WholeFile.h"

#include <QFile>

namespace korvix {
namespace {

// "[name]" -> name, trimmed; nullopt for any other line.
std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
    if (close < 1)
        return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString& line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

std::optional<QString> keyOf(const QString& line)
{
    if (isComment(line))
        return std::nullopt;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return line.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool IniFile::load(const QString& path, QString* errorText)
{
    m_lines.clear();
    QByteArray content;
    QString why;
    switch (readWholeFile(path, content, why)) {
    case WholeFileRead::Missing:
        return true;
    case WholeFileRead::Failed:
        if (errorText)
            *errorText = QStringLiteral("Can't read %1: %2").arg(path, why);
        return false;
    case WholeFileRead::Read:
        break;
    }
    fromText(QString::fromUtf8(content));
    return true;
}

bool IniFile::save(const QString& path, QString* errorText) const
{
    return AtomicFile::write(path, toText().toUtf8(), errorText);
}

void IniFile::fromText(const QString& text)
{
    m_lines = text.split(QLatin1Char('\n'));
    // All carriage returns before the line feed are line ending: one kept
    // would end up in the value and be lost at the next rewrite.
    for (QString& line : m_lines) {
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // A final newline leaves one empty element that is not a line of its own.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

QString IniFile::toText() const
{
    QString out;
    for (const QString& line : m_lines)
        out += line + QLatin1Char('\n');
    return out;
}

int IniFile::sectionLine(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i]);
        if (name && sameName(*name, section))
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int headerLine) const
{
    int i = headerLine + 1;
    while (i < m_lines.size() && !sectionName(m_lines[i]))
        ++i;
    return i;
}

int IniFile::keyLine(int headerLine, const QString& key) const
{
    const int end = sectionEnd(headerLine);
    for (int i = headerLine + 1; i < end; ++i) {
        const auto k = keyOf(m_lines[i]);
        if (k && sameName(*k, key))
            return i;
    }
    return -1;
}

bool IniFile::hasSection(const QString& section) const
{
    return sectionLine(section) >= 0;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const int header = sectionLine(section);
    if (header < 0)
        return std::nullopt;
    const int line = keyLine(header, key);
    if (line < 0)
        return std::nullopt;
    const QString& text = m_lines[line];
    QString v = text.mid(text.indexOf(QLatin1Char('=')) + 1);
    // Leading blanks belong to the "key = value" layout, not to the value.
    qsizetype start = 0;
    while (start < v.size() && (v[start] == QLatin1Char(' ') || v[start] == QLatin1Char('\t')))
        ++start;
    return v.mid(start);
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const int header = sectionLine(section);
    if (header < 0)
        return out;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (const auto k = keyOf(m_lines[i]))
            out << *k;
    }
    return out;
}

void IniFile::ensureSection(const QString& section)
{
    if (hasSection(section))
        return;
    if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
        m_lines << QString();
    m_lines << QLatin1Char('[') + section + QLatin1Char(']');
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    ensureSection(section);
    const int header = sectionLine(section);
    const QString line = key + QLatin1Char('=') + value;
    const int existing = keyLine(header, key);
    if (existing >= 0) {
        m_lines[existing] = line;
        return;
    }
    // After the section's last value, before the blank lines that part it
    // from the next section.
    int at = sectionEnd(header);
    while (at > header + 1 && m_lines[at - 1].trimmed().isEmpty())
        --at;
    m_lines.insert(at, line);
}

}  // namespace korvix
