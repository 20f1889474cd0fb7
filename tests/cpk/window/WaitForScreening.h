#pragma once

#include "cpk/window/frmAutoCpkKorvix.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace korvix::test {

// Processes events until `window` has screened its grid as it stands (the
// items are analysed on the thread pool). The deadline only ends a test
// that would otherwise hang: a loaded machine takes what it takes.
inline testing::AssertionResult WaitForScreening(frmAutoCpkKorvix& window)
{
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    while (window.screeningPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (window.screeningPending())
        return testing::AssertionFailure() << "the screening was still under way after two minutes";
    return testing::AssertionSuccess();
}

}  // namespace korvix::test
