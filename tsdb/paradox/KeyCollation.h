#pragma once

#include "tsdb/paradox/ParadoxTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvix::px {

// Orders encoded primary keys the way the engine stores them. Numeric, date,
// logical and bytes fields compare by their bytes (the encoding follows value
// order). Alpha fields follow the table's language driver, and only where we
// know its order for certain:
//   "ascii"    character-code order (case-sensitive) over 7-bit text;
//   "ANSII850" the same, but only where a dictionary order agrees with it:
//              at the first difference both characters are digits, or both
//              upper-case or both lower-case letters, or a digit against a
//              letter, or a space or the end of the text against either.
// Any other comparison involving Alpha throws ParadoxError rather than guess.
class KeyCollation {
public:
    // `keyFields`: the leading fields forming the key. `driver`: the header's
    // language-driver string, or "" for 3.x (then `sortOrder`, byte 29,
    // decides; -1 = unknown).
    KeyCollation(std::vector<Field> keyFields, std::string driver, int sortOrder);

    int keySize() const { return m_keySize; }
    bool hasAlpha() const { return m_hasAlpha; }
    // Whether Alpha keys can be ordered at all under this driver.
    bool alphaSupported() const { return m_mode != Mode::Unsupported; }
    const std::string& driverName() const { return m_driver; }

    // <0, 0, >0 for two keys of keySize() bytes each (the record's first bytes).
    int compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const;

private:
    enum class Mode { CodeOrder, Dictionary, Unsupported };

    int compareAlpha(const std::uint8_t* a, const std::uint8_t* b, int size) const;

    std::vector<Field> m_fields;
    std::vector<int> m_sizes;
    int m_keySize = 0;
    bool m_hasAlpha = false;
    std::string m_driver;
    Mode m_mode = Mode::Unsupported;
};

}  // namespace korvix::px
