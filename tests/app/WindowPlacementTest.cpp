#include "app/WindowPlacement.h"

#include <gtest/gtest.h>
#include <ostream>

namespace korvix {
namespace {

// Two monitors side by side, the primary one on the left.
const QList<QRect> kTwoScreens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 984)};

struct FitCase {
    const char* name;
    QRect window;
    QList<QRect> areas;
    QRect fitted;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FittedIntoScreens : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedIntoScreens, MovesAWindowMostlyOutsideTheScreensInside)
{
    EXPECT_EQ(fittedIntoScreens(GetParam().window, GetParam().areas), GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FittedIntoScreens,
    ::testing::Values(
        FitCase{"inside", QRect(100, 100, 800, 600), kTwoScreens, QRect(100, 100, 800, 600)},
        FitCase{"across_both_monitors", QRect(1500, 100, 800, 600), kTwoScreens, QRect(1500, 100, 800, 600)},
        FitCase{"half_off_the_right_edge", QRect(2800, 100, 800, 600), kTwoScreens, QRect(2800, 100, 800, 600)},
        FitCase{"mostly_off_the_right_edge", QRect(3000, 100, 800, 600), kTwoScreens, QRect(2400, 100, 800, 600)},
        FitCase{"mostly_below_the_second_monitor", QRect(2000, 700, 800, 600), kTwoScreens,
                QRect(2000, 384, 800, 600)},
        // Nothing of it on any screen: the primary one takes it.
        FitCase{"on_a_monitor_now_gone", QRect(3500, 200, 800, 600), kTwoScreens, QRect(1120, 200, 800, 600)},
        FitCase{"left_monitor_gone", QRect(-1700, 50, 1000, 700), kTwoScreens, QRect(0, 50, 1000, 700)},
        FitCase{"far_below_nothing_overlaps", QRect(300, 5000, 800, 600), kTwoScreens, QRect(300, 440, 800, 600)},
        FitCase{"larger_than_the_screen_it_lands_on", QRect(4000, 0, 1600, 1200), kTwoScreens,
                QRect(320, 0, 1600, 1040)},
        FitCase{"mostly_on_the_smaller_monitor_and_larger", QRect(2500, 0, 1600, 1200), kTwoScreens,
                QRect(1920, 0, 1280, 984)},
        FitCase{"no_screens", QRect(5000, 5000, 10, 10), {}, QRect(5000, 5000, 10, 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlacement, AMaximisedSizeFillsAScreenANormalOneDoesNot)
{
    EXPECT_TRUE(fillsAScreen(QRect(0, 0, 1916, 1010), kTwoScreens));
    EXPECT_TRUE(fillsAScreen(QRect(1920, 0, 1280, 984), kTwoScreens));
    EXPECT_FALSE(fillsAScreen(QRect(100, 100, 1078, 650), kTwoScreens));
    EXPECT_FALSE(fillsAScreen(QRect(0, 0, 1900, 700), kTwoScreens));
    EXPECT_FALSE(fillsAScreen(QRect(0, 0, 1900, 1000), {}));
}

}  // namespace
}  // namespace korvix
