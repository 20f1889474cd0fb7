#pragma once

#include <string>
#include <string_view>

namespace korvix::px {

// The language driver (sort order) of a table: its ID string, stored in 4.x+
// headers after the field numbers, and header byte 29, its sort-order code.
// `headerCodePage` is what a new table stores as its code page (word 6A).
struct LanguageDriver {
    std::string id;
    int sortOrder = 0;
    int headerCodePage = 0;
};

// What a header tells about the encoding of its text.
struct EncodingFacts {
    int fileVersion = 0;
    bool extended = false;      // a 4.x+ data or secondary-index header (word 6A present)
    bool indexFile = false;     // a .PX/.Y file: no text but its own name
    int storedCodePage = 0;     // word 6A, 0 when absent
    int sortOrder = 0;          // byte 29
    std::string sortOrderId;    // "" before 4.x and in .PX/.Y files
};

// The code page a table's text is decoded with. Word 6A when it names one;
// otherwise the language driver, but only where its code page is certain.
// Throws ParadoxError naming what the header holds when the encoding cannot
// be determined: text is never decoded by a guess.
int textCodePage(const EncodingFacts& facts);

// The driver a new table in `codePage` gets (a pair seen in engine-made
// tables); throws ParadoxError for a code page without one.
LanguageDriver driverForNewTable(int codePage);

}  // namespace korvix::px
