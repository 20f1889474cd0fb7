#include "cpk/run/DailyLogDays.h"

#include <gtest/gtest.h>

namespace korvix {
namespace {

TEST(DailyLogDays, ShortCalendarIsWalkedPartByPart)
{
    bool listed = false;
    const auto days = DailyLogDays("PS", QDate(2010, 1, 5), QDate(2010, 1, 6), [&] {
        listed = true;
        return QStringList();
    });
    ASSERT_EQ(days.size(), 14u);
    EXPECT_EQ(days[0], (DailyLogDay{1, 0}));
    EXPECT_EQ(days[1], (DailyLogDay{1, 1}));
    EXPECT_EQ(days[13], (DailyLogDay{7, 1}));
    EXPECT_FALSE(listed);  // looked up by name, the folder is not listed
    EXPECT_TRUE(DailyLogDays("PS", QDate(2010, 1, 6), QDate(2010, 1, 5), {}).empty());
}

TEST(DailyLogDays, LongCalendarFollowsTheFolder)
{
    const QDate first(2000, 1, 1);
    const QStringList folder = {
        "PS_20100106_2.db", "ps_20100105_1.DB", "PS_20100106_1.db",  // in any order and case
        "PS_19991231_1.db",                                           // before the range
        "PSX_20100105_1.db", "PS_2010010_1.db", "PS_20101340_1.db",   // another program, no dates
        "PS_20100105_8.db", "PS_20100105_1.px", "PS_20100105_1.db.k4new",
    };
    const auto days = DailyLogDays("PS", first, QDate(9999, 12, 31), [&] { return folder; });
    const qint64 day5 = first.daysTo(QDate(2010, 1, 5));
    EXPECT_EQ(days, (std::vector<DailyLogDay>{{1, day5}, {1, day5 + 1}, {2, day5 + 1}}));
}

// A program name is matched as text, never as a pattern.
TEST(DailyLogDays, ProgramNameIsNoPattern)
{
    const QStringList folder = {"PSA_20100105_1.db", "P.A_20100105_2.db"};
    const auto days = DailyLogDays("P.A", QDate(2000, 1, 1), QDate(9999, 12, 31), [&] { return folder; });
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].part, 2);
}

}  // namespace
}  // namespace korvix
