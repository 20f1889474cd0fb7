#include "app/Fonts.h"

#include <QApplication>
#include <QFont>

namespace korvix {

QStringList windowFontFamilies()
{
    // Liberation Sans (fonts-liberation2) first; Arimo has the same metrics.
    return {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
}

void mapWindowFonts()
{
    for (const char* name : {"Arial", "Tahoma", "MS Sans Serif", "Microsoft Sans Serif"})
        QFont::insertSubstitutions(QString::fromLatin1(name), windowFontFamilies());
    QFont font = QApplication::font();
    font.setFamilies(windowFontFamilies());
    QApplication::setFont(font);
}

}  // namespace korvix
