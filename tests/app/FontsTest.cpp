#include "app/Fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace korvix {
namespace {

// The windows' font names resolve to one installed family, whichever control uses them.
TEST(Fonts, WindowFontNamesResolveToOneInstalledFamily)
{
    const QFont saved = QApplication::font();
    mapWindowFonts();

    QLabel label(QStringLiteral("Program"));
    label.setFont(QFont(QStringLiteral("Arial"), 9));
    QPushButton button(QStringLiteral("Run"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    button.setFont(tahoma);
    QLabel plain(QStringLiteral("default font"));

    const QString family = QFontInfo(label.font()).family();
    EXPECT_TRUE(windowFontFamilies().contains(family)) << family.toStdString() << " is not installed?";
    EXPECT_EQ(QFontInfo(button.font()).family(), family);
    EXPECT_EQ(QFontInfo(plain.font()).family(), family);
    // The sizes stay the windows' own.
    EXPECT_DOUBLE_EQ(QFontInfo(button.font()).pointSizeF(), 8.25);
    EXPECT_EQ(QFontInfo(label.font()).pointSize(), 9);

    QApplication::setFont(saved);
    for (const char* name : {"Arial", "Tahoma", "MS Sans Serif", "Microsoft Sans Serif"})
        QFont::removeSubstitutions(QString::fromLatin1(name));
}

}  // namespace
}  // namespace korvix
