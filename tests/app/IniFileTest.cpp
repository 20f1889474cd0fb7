#include "app/IniFile.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

TEST(IniFileText, CarriageReturnsBeforeTheLineFeedAreAllLineEnding)
{
    IniFile ini;
    ini.fromText(QStringLiteral("[KorvixTemp]\r\r\nDefaultDir=/programs/P1/\r\r\nDriverId=538\r\n"));
    EXPECT_EQ(ini.value(QStringLiteral("KorvixTemp"), QStringLiteral("DefaultDir")), QStringLiteral("/programs/P1/"));
    const QString text = ini.toText();
    EXPECT_EQ(text, QStringLiteral("[KorvixTemp]\nDefaultDir=/programs/P1/\nDriverId=538\n"));
    IniFile again;
    again.fromText(text);
    EXPECT_EQ(again.toText(), text);
}

TEST(IniFileText, ACarriageReturnInsideALineIsKept)
{
    IniFile ini;
    ini.fromText(QStringLiteral("[A]\nk=x\ry\n"));
    EXPECT_EQ(ini.value(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("x\ry"));
}

}  // namespace
}  // namespace korvix
