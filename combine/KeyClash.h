#pragma once

#include <QVariantList>
#include <cstddef>
#include <optional>
#include <vector>

namespace korvix::combine {

// Two rows that a keyed Paradox table would hold under one key (its leading
// `keyFields` columns). The copy takes most columns unchanged from the
// source, so a copied row can carry the key of a row that stays in the
// receiving table, or of another copied row; the table's rewrite would then
// be refused as a whole, so the run is refused before anything is written.
struct KeyClash {
    std::size_t added = 0;                    // the copied row that clashes
    std::optional<std::size_t> kept;          // with this row that stays, or
    std::optional<std::size_t> earlierAdded;  // with this earlier copied row
    QVariantList key;

    // Rows hold at least `keyFields` values; keyFields 0 (unkeyed) never clashes.
    static std::optional<KeyClash> find(int keyFields, const std::vector<QVariantList>& kept,
                                        const std::vector<QVariantList>& added);
    // "Null" for a Null value; the values joined by ", ".
    static QString describe(const QVariantList& key);
};

}  // namespace korvix::combine
