#include "combine/KeyClash.h"

#include <gtest/gtest.h>

#include <string>

namespace korvix::combine {
namespace {

struct ClashCase {
    std::string name;
    int keyFields;
    std::vector<QVariantList> keptRows;
    std::vector<QVariantList> addedRows;
    // expected: the clashing added row and what it clashes with (-1: none)
    int added;
    int kept;
    int earlierAdded;
};

class KeyClashes : public testing::TestWithParam<ClashCase> {};

TEST_P(KeyClashes, FindsTheFirstCopiedRowUnderATakenKey)
{
    const ClashCase& c = GetParam();
    const auto clash = KeyClash::find(c.keyFields, c.keptRows, c.addedRows);
    if (c.added < 0) {
        EXPECT_FALSE(clash.has_value());
        return;
    }
    ASSERT_TRUE(clash.has_value());
    EXPECT_EQ(clash->added, std::size_t(c.added));
    EXPECT_EQ(clash->kept.has_value(), c.kept >= 0);
    if (c.kept >= 0) {
        EXPECT_EQ(*clash->kept, std::size_t(c.kept));
    }
    EXPECT_EQ(clash->earlierAdded.has_value(), c.earlierAdded >= 0);
    if (c.earlierAdded >= 0) {
        EXPECT_EQ(*clash->earlierAdded, std::size_t(c.earlierAdded));
    }
}

const QVariant kNull;

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyClashes,
    testing::Values(
        ClashCase{"unkeyedNeverClashes", 0, {{1, "a"}}, {{1, "a"}, {1, "a"}}, -1, -1, -1},
        ClashCase{"onlyTheKeyColumnsCount", 1, {{1, "a"}}, {{2, "a"}, {1, "b"}}, 1, 0, -1},
        ClashCase{"secondKeyColumnTellsApart", 2, {{1, "a"}}, {{1, "b"}}, -1, -1, -1},
        ClashCase{"numbersOfOtherTypesByValue", 1, {{QVariant(qlonglong(7))}}, {{QVariant(7)}}, 0, 0, -1},
        ClashCase{"twoCopiesOfOneKey", 1, {{1}}, {{5}, {6}, {5}}, 2, -1, 0},
        ClashCase{"nullKeysAreOneKey", 2, {{kNull, kNull}}, {{3, kNull}, {kNull, kNull}}, 1, 0, -1},
        ClashCase{"textInItsCase", 1, {{"abc"}}, {{"ABC"}, {"abc "}}, -1, -1, -1},
        // The receiving column's type decides what is stored.
        ClashCase{"textOfTheSameNumber", 1, {{1}}, {{"1"}}, 0, 0, -1}),
    [](const testing::TestParamInfo<ClashCase>& info) { return info.param.name; });

TEST(KeyClashText, NamesNullAndJoinsValues)
{
    EXPECT_EQ(KeyClash::describe({3, kNull, QStringLiteral("I1L2")}), QStringLiteral("3, Null, I1L2"));
}

}  // namespace
}  // namespace korvix::combine
