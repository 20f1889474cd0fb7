#include "app/DisplayText.h"
#include "app/shares/SharePath.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

struct Accepted {
    const char* name;
    const char* text;
    const char* uri;
    const char* display;
};

class SharePathAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(SharePathAccepted, ParsesToItsUri)
{
    QString why;
    const auto path = SharePath::parse(QString::fromUtf8(GetParam().text), &why);
    ASSERT_TRUE(path) << why.toStdString();
    EXPECT_EQ(path->uri(), QString::fromUtf8(GetParam().uri));
    EXPECT_EQ(path->displayText(), QString::fromUtf8(GetParam().display));
    EXPECT_TRUE(SharePath::looksLikeSharePath(QString::fromUtf8(GetParam().text)));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SharePathAccepted,
    testing::Values(
        Accepted{"backslashes", R"(\\ats-01\Ventrelo)", "smb://ats-01/Ventrelo", "//ats-01/Ventrelo"},
        Accepted{"backslashesTrailing", R"(\\ats-01\Ventrelo\)", "smb://ats-01/Ventrelo", "//ats-01/Ventrelo"},
        Accepted{"slashes", "//10.0.0.7/Qadata", "smb://10.0.0.7/Qadata", "//10.0.0.7/Qadata"},
        Accepted{"slashesWithPort", "//10.0.0.7:1445/Qadata", "smb://10.0.0.7:1445/Qadata", "//10.0.0.7:1445/Qadata"},
        Accepted{"uri", "smb://ats-01.lab.example/Ventrelo/", "smb://ats-01.lab.example/Ventrelo",
                 "//ats-01.lab.example/Ventrelo"},
        Accepted{"uriUpperScheme", "SMB://ats-01:139/Data", "smb://ats-01:139/Data", "//ats-01:139/Data"},
        Accepted{"ipv6", "smb://[fe80::1]:445/Logs", "smb://[fe80::1]:445/Logs", "//[fe80::1]:445/Logs"},
        Accepted{"ipv6Backslashes", R"(\\[::1]\Logs)", "smb://[::1]/Logs", "//[::1]/Logs"},
        Accepted{"netbiosUnderscore", R"(\\ATS_09\Ventrelo)", "smb://ATS_09/Ventrelo", "//ATS_09/Ventrelo"},
        Accepted{"shareWithSpaceIsEscaped", "//ats-01/Test Data", "smb://ats-01/Test%20Data", "//ats-01/Test Data"},
        Accepted{"adminShare", R"(\\ats-01\C$)", "smb://ats-01/C%24", "//ats-01/C$"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    const char* text;
};

class SharePathRefused : public testing::TestWithParam<Refused> {};

TEST_P(SharePathRefused, GivesAReason)
{
    QString why;
    EXPECT_FALSE(SharePath::parse(QString::fromUtf8(GetParam().text), &why)) << GetParam().text;
    EXPECT_FALSE(why.isEmpty());
    // The reason is one line, whatever the text held.
    EXPECT_FALSE(holdsControlCharacter(why)) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, SharePathRefused,
    testing::Values(Refused{"bracketInHost", R"(\\ats-09]x\Ventrelo)"}, Refused{"userInfo", "smb://me@ats-01/Ventrelo"},
                    Refused{"query", "smb://ats-01/Ventrelo?x=1"}, Refused{"fragment", "//ats-01/Ventrelo#x"},
                    Refused{"folderBelowShare", R"(\\ats-01\Ventrelo\Database)"},
                    Refused{"dotDotShare", "//ats-01/.."}, Refused{"noShare", R"(\\ats-01)"},
                    Refused{"emptyHost", "///Ventrelo"}, Refused{"percentEscape", "//ats-01/Ven%2Ftrelo"},
                    Refused{"mixedSeparator", R"(\\ats-01/Ventrelo)"}, Refused{"badPort", "//ats-01:99999/V"},
                    Refused{"portText", "//ats-01:smb/V"}, Refused{"badIpv4", "//10.0.0.300/V"},
                    Refused{"leadingHyphen", "//-ats/V"}, Refused{"controlChar", "//ats-01/V\tx"},
                    Refused{"semicolonShare", "//ats-01/V;rm"}, Refused{"ipv6Unclosed", "smb://[fe80::1/V"},
                    Refused{"notAShare", "ats-01"},
                    // "$" matches before a final line feed; the host and port
                    // parts end where the text ends.
                    Refused{"lineFeedEndingHost", "//ats-01\n/Ventrelo"},
                    Refused{"lineFeedEndingIpv4", "\\\\10.0.0.7\n\\Qadata"},
                    Refused{"lineFeedEndingPort", "smb://ats-01:445\n/Ventrelo"},
                    Refused{"lineFeedEndingShare", "//ats-01/Ventrelo\n"},
                    Refused{"carriageReturnInHost", "//ats\r01/Ventrelo"},
                    Refused{"deleteInHost", "//ats-01\x7f/Ventrelo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SharePath, StationAddressesTakePortsAndBareIpv6)
{
    const auto withPort = SharePath::forStation(QStringLiteral("127.0.0.2:1445"), QStringLiteral("Ventrelo"));
    ASSERT_TRUE(withPort);
    EXPECT_EQ(withPort->uri(), QStringLiteral("smb://127.0.0.2:1445/Ventrelo"));
    EXPECT_EQ(withPort->address(), QStringLiteral("127.0.0.2:1445"));
    const auto bare = SharePath::forStation(QStringLiteral("fe80::2"), QStringLiteral("Qadata"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->uri(), QStringLiteral("smb://[fe80::2]/Qadata"));
    EXPECT_FALSE(SharePath::forStation(QStringLiteral("ats-09]x"), QStringLiteral("Ventrelo")));
    EXPECT_FALSE(SharePath::forStation(QStringLiteral("host/evil"), QStringLiteral("Ventrelo")));
    EXPECT_FALSE(SharePath::forStation(QStringLiteral("Localhost"), QStringLiteral("a/b")));
    for (const char* address : {"ats-02\n", "10.0.0.7\n", "127.0.0.2:1445\n", "[fe80::1]\n", "ats\t02"}) {
        QString why;
        EXPECT_FALSE(SharePath::forStation(QString::fromUtf8(address), QStringLiteral("Ventrelo"), &why)) << address;
        EXPECT_EQ(why, QStringLiteral("an address cannot hold a line feed or another control character")) << address;
    }
}

TEST(SharePath, ControlCharactersInAShareNameAreRefusedInOneLine)
{
    for (const QString& share : {QStringLiteral("V\rx"), QStringLiteral("V") + QChar(0x99), QStringLiteral("V\x7f"),
                                 QString(81, QLatin1Char('\n'))}) {
        QString why;
        EXPECT_FALSE(SharePath::forStation(QStringLiteral("ats-01"), share, &why)) << escapedName(share).toStdString();
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(holdsControlCharacter(why)) << why.toStdString();
    }
}

TEST(SharePath, PlainNamesAreNotSharePaths)
{
    EXPECT_FALSE(SharePath::looksLikeSharePath(QStringLiteral("ats-01")));
    EXPECT_FALSE(SharePath::looksLikeSharePath(QStringLiteral("\\ats-01\\V")));
    EXPECT_TRUE(SharePath::looksLikeSharePath(QStringLiteral("smb://")));
}

}  // namespace
}  // namespace korvix
