// Ini files (odbc.ini, win.ini, the settings): any bytes load; every section
// and key it lists can be looked up and changed; the text written back
// reads as the same profile.
#include "app/IniFile.h"

#include <cstdio>
#include <cstdlib>

using namespace korvix;

namespace {

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Section names as the file writes them: the lines in brackets.
QStringList sectionsOf(const QString& text)
{
    QStringList names;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.lastIndexOf(QLatin1Char(']')) > 0)
            names << t.mid(1, t.lastIndexOf(QLatin1Char(']')) - 1).trimmed();
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // What IniFile::load() makes of the bytes it read whole (a file read
    // per input would only slow the run down).
    IniFile ini;
    ini.fromText(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString text = ini.toText();
    IniFile again;
    again.fromText(text);
    require(again.toText() == text, "the text of a loaded ini file does not read back as itself");

    const QStringList sections = sectionsOf(text);
    for (const QString& section : sections) {
        require(ini.hasSection(section), "a section of the file is not found");
        for (const QString& key : ini.keys(section))
            require(ini.value(section, key).has_value(), "a key the section lists has no value");
    }
    const QString section = sections.isEmpty() ? QStringLiteral("ODBC Data Sources") : sections.first();
    ini.setValue(section, QStringLiteral("KorvixTemp"), QStringLiteral("Paradox"));
    require(ini.value(section, QStringLiteral("korvixtemp")) == QStringLiteral("Paradox"),
            "a value set is not read back");
    return 0;
}
