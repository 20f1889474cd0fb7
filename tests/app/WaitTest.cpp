#include "app/MFunction.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace korvix {
namespace {

TEST(WaitMilliseconds, LastsLongerThanAskedAndRunsPendingEvents)
{
    for (const int ms : {0, 1, 30}) {
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        QElapsedTimer clock;
        clock.start();
        WaitMilliseconds(ms);
        EXPECT_GT(clock.elapsed(), ms) << ms;
        EXPECT_TRUE(ran) << ms;
    }
}

TEST(WaitMilliseconds, HandlersRunInsideTheWait)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    WaitMilliseconds(60);
    // How often it ticks depends on the machine's load; that it ticks at all
    // does not, since the wait's last pass comes after the timer is due.
    EXPECT_GE(ticks, 1);
}

}  // namespace
}  // namespace korvix
