#include "combine/KeyClash.h"

#include <QStringList>
#include <map>

namespace korvix::combine {
namespace {

QVariantList keyOf(const QVariantList& row, int keyFields)
{
    return row.mid(0, keyFields);
}

// A strict order over keys for the lookup below; numbers of different
// types compare by value, as the table's key encoding does.
bool keyLess(const QVariantList& a, const QVariantList& b)
{
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].isNull() != b[i].isNull())
            return a[i].isNull();
        if (a[i].isNull())
            continue;
        const auto order = QVariant::compare(a[i], b[i]);
        if (order == QPartialOrdering::Less)
            return true;
        if (order == QPartialOrdering::Greater)
            return false;
        if (order == QPartialOrdering::Unordered) {
            // Different kinds (text against number): order by type, then text.
            if (a[i].typeId() != b[i].typeId())
                return a[i].typeId() < b[i].typeId();
            const int text = a[i].toString().compare(b[i].toString());
            if (text != 0)
                return text < 0;
        }
    }
    return a.size() < b.size();
}

struct KeyLess {
    bool operator()(const QVariantList& a, const QVariantList& b) const { return keyLess(a, b); }
};

}  // namespace

std::optional<KeyClash> KeyClash::find(int keyFields, const std::vector<QVariantList>& kept,
                                       const std::vector<QVariantList>& added)
{
    if (keyFields <= 0)
        return std::nullopt;
    struct Owner {
        bool isKept;
        std::size_t index;
    };
    std::map<QVariantList, Owner, KeyLess> keys;
    for (std::size_t i = 0; i < kept.size(); ++i)
        keys.emplace(keyOf(kept[i], keyFields), Owner{true, i});
    for (std::size_t i = 0; i < added.size(); ++i) {
        const QVariantList key = keyOf(added[i], keyFields);
        const auto [it, inserted] = keys.emplace(key, Owner{false, i});
        if (inserted)
            continue;
        KeyClash clash;
        clash.added = i;
        if (it->second.isKept)
            clash.kept = it->second.index;
        else
            clash.earlierAdded = it->second.index;
        clash.key = key;
        return clash;
    }
    return std::nullopt;
}

QString KeyClash::describe(const QVariantList& key)
{
    QStringList parts;
    for (const QVariant& v : key)
        parts << (v.isNull() ? QStringLiteral("Null") : v.toString());
    return parts.join(QStringLiteral(", "));
}

}  // namespace korvix::combine
