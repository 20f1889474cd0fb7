#include "app/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace korvix {

void pumpEvents()
{
    // Every 10 ms at most: often enough for a responsive window, rare enough
    // that a loop over millions of cells spends almost nothing here.
    constexpr qint64 kIntervalMs = 10;
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < kIntervalMs)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    sinceLast.start();
}

}  // namespace korvix
