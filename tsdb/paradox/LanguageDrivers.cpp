#include "tsdb/paradox/LanguageDrivers.h"

#include "tsdb/paradox/CodePages.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <array>
#include <cstdio>

namespace korvix::px {

namespace {

constexpr int kAnySortOrder = -1;
constexpr int kByHeaderWord = 0;

// Language drivers of 4.x+ headers and the code page of their text, for
// headers whose code-page word is 0. Byte 29 is not unique to a driver (0
// serves several), so the ID string decides, and byte 29 must agree where the
// pair is known from engine-made tables. kByHeaderWord: the driver is seen with
// more than one code page ("ascii" with 437 and 850), so only word 6A can tell.
// A driver missing here has no certain code page.
struct DriverFact {
    std::string_view id;
    int sortOrder;
    int codePage;
};

constexpr std::array<DriverFact, 8> kDrivers{{
    {"ascii", 0, kByHeaderWord},
    {"ANSII850", 17, 1252},
    {"ANSIINTL", kAnySortOrder, 1252},
    {"DBWINUS0", 76, 1252},
    {"DBWINWE0", 64, 1252},
    {"china", 3, 936},
    {"cyrr", kAnySortOrder, 866},
    {"BLROM800", 20, codepages::kHpRoman8},  // "SQL Link ROMAN8"
}};

// 3.x headers have neither driver string nor code page: byte 29 names a DOS
// sort order, each defined over one code page.
struct DosSortOrder {
    int sortOrder;
    std::string_view name;
    int codePage;
};

constexpr std::array<DosSortOrder, 5> kDosSortOrders{{
    {0x00, "ascii", 437},
    {0xB7, "intl", 437},
    {0x82, "nordan", 865},
    {0xE6, "nordan", 865},
    {0xF0, "swedfin", 437},
}};

std::string sortOrderText(int sortOrder)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "sort order %d (0x%02X)", sortOrder, unsigned(sortOrder));
    return buf;
}

const DosSortOrder* dosSortOrder(int sortOrder)
{
    for (const DosSortOrder& s : kDosSortOrders)
        if (s.sortOrder == sortOrder)
            return &s;
    return nullptr;
}

[[noreturn]] void undetermined(const std::string& why)
{
    throw ParadoxError("the encoding of the text cannot be determined: " + why);
}

}  // namespace

int textCodePage(const EncodingFacts& facts)
{
    if (facts.indexFile) {
        // A primary index holds no text but its own name, which is plain ASCII
        // in every engine-made file; its keys are decoded by the table's header.
        const DosSortOrder* s = dosSortOrder(facts.sortOrder);
        return s ? s->codePage : 437;
    }
    if (!facts.extended) {
        if (const DosSortOrder* s = dosSortOrder(facts.sortOrder))
            return s->codePage;
        undetermined("the header of this version names no code page, and its " + sortOrderText(facts.sortOrder)
                     + " is not a known DOS sort order");
    }
    if (facts.storedCodePage != 0)
        return facts.storedCodePage;
    const std::string found = "the header's code page is 0 and its language driver is \"" + facts.sortOrderId
                              + "\" with " + sortOrderText(facts.sortOrder);
    for (const DriverFact& d : kDrivers) {
        if (d.id != facts.sortOrderId)
            continue;
        if (d.sortOrder != kAnySortOrder && d.sortOrder != facts.sortOrder)
            undetermined(found + "; that driver has " + sortOrderText(d.sortOrder));
        if (d.codePage == kByHeaderWord)
            undetermined(found + ", which is used with more than one code page");
        return d.codePage;
    }
    undetermined(found + ", a driver whose code page is not known");
}

LanguageDriver driverForNewTable(int codePage)
{
    switch (codePage) {
    case 437: case 850: return {"ascii", 0, codePage};
    case 1252: return {"ANSII850", 17, 1252};
    case 936: return {"china", 3, 936};
    // The engine stores code page 0 with this driver: Windows has no number for it.
    case codepages::kHpRoman8: return {"BLROM800", 20, 0};
    default:
        throw ParadoxError("no language driver is known for " + codepages::describe(codePage));
    }
}

}  // namespace korvix::px
