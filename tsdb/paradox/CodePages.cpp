/*
 * Tells the codec how to convert a code page, given its number: whether it is multi-byte, and
 * whether to use a table built in here or a converter of iconv under a given name. No number is
 * refused here; an unknown one merely gets a name that iconv_open may reject.
 */
#include "tsdb/paradox/CodePages.h"

namespace korvix::px::codepages {

namespace {

// HP Roman-8 as HP defines it: ASCII below 0x80, the C1 controls at 0x80-0x9F,
// the Roman Extension at 0xA0-0xFE; 0xFF has no character.
constexpr std::array<char32_t, 256> makeRoman8()
{
    std::array<char32_t, 256> t{};
    for (char32_t b = 0; b < 0xA0; ++b)
        t[b] = b;
    // Indexed by the byte less 0xA0: byte 0xEF is entry 0x4F, U+00FF.
    constexpr char32_t upper[0x60] = {
        // A0-AF: no-break space, capitals with accents, spacing accents, lira sign
        0x00A0, 0x00C0, 0x00C2, 0x00C8, 0x00CA, 0x00CB, 0x00CE, 0x00CF,
        0x00B4, 0x02CB, 0x02C6, 0x00A8, 0x02DC, 0x00D9, 0x00DB, 0x20A4,
        // B0-BF
        0x00AF, 0x00DD, 0x00FD, 0x00B0, 0x00C7, 0x00E7, 0x00D1, 0x00F1,
        0x00A1, 0x00BF, 0x00A4, 0x00A3, 0x00A5, 0x00A7, 0x0192, 0x00A2,
        // C0-CF
        0x00E2, 0x00EA, 0x00F4, 0x00FB, 0x00E1, 0x00E9, 0x00F3, 0x00FA,
        0x00E0, 0x00E8, 0x00F2, 0x00F9, 0x00E4, 0x00EB, 0x00F6, 0x00FC,
        // D0-DF
        0x00C5, 0x00EE, 0x00D8, 0x00C6, 0x00E5, 0x00ED, 0x00F8, 0x00E6,
        0x00C4, 0x00EC, 0x00D6, 0x00DC, 0x00C9, 0x00EF, 0x00DF, 0x00D4,
        // E0-EF
        0x00C1, 0x00C3, 0x00E3, 0x00D0, 0x00F0, 0x00CD, 0x00CC, 0x00D3,
        0x00D2, 0x00D5, 0x00F5, 0x0160, 0x0161, 0x00DA, 0x0178, 0x00FF,
        // F0-FF
        0x00DE, 0x00FE, 0x00B7, 0x00B5, 0x00B6, 0x00BE, 0x2014, 0x00BC,
        0x00BD, 0x00AA, 0x00BA, 0x00AB, 0x25A0, 0x00BB, 0x00B1, 0,
    };
    for (int i = 0; i < 0x60; ++i)
        t[std::size_t(0xA0 + i)] = upper[i];
    return t;
}

// Built at compile time and kept for the whole run, so the pointer builtInTable() gives out stays
// valid.
constexpr std::array<char32_t, 256> kRoman8 = makeRoman8();

}  // namespace

bool isMultiByte(int codePage)
{
    // A multi-byte page left out here would go through the byte-by-byte table, where a lead byte
    // alone converts to nothing.
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

std::string iconvName(int codePage)
{
    switch (codePage) {
    case 932: return "CP932";
    case 936: return "GBK";
    case 949: return "CP949";
    case 950: return "BIG5";
    case 874: return "CP874";
    default: break;
    }
    if (codePage >= 1250 && codePage <= 1258)
        return "CP" + std::to_string(codePage);
    // The fallback for the remaining numbers: 437 becomes "IBM437", while 1252 has become "CP1252"
    // above.
    return "IBM" + std::to_string(codePage);
}

const std::array<char32_t, 256>* builtInTable(int codePage)
{
    return codePage == kHpRoman8 ? &kRoman8 : nullptr;
}

std::string describe(int codePage)
{
    std::string s = "code page " + std::to_string(codePage);
    if (codePage == kHpRoman8)
        s += " (HP Roman-8)";
    return s;
}

}  // namespace korvix::px::codepages
