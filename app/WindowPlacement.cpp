#include "app/WindowPlacement.h"

#include <algorithm>

namespace korvix {
namespace {

qint64 areaOf(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

qint64 overlap(const QRect& a, const QRect& b)
{
    return areaOf(a.intersected(b));
}

// `length` at `start`, moved (not stretched) to lie within [low, low + room).
int clampedStart(int start, int length, int low, int room)
{
    return std::clamp(start, low, low + room - length);
}

}  // namespace

QRect fittedIntoScreens(const QRect& window, const QList<QRect>& areas)
{
    if (areas.isEmpty() || window.isEmpty())
        return window;
    qint64 inside = 0;
    const QRect* best = &areas.front();
    for (const QRect& area : areas) {
        inside += overlap(window, area);
        if (overlap(window, area) > overlap(window, *best))
            best = &area;
    }
    if (2 * inside >= areaOf(window))
        return window;
    const QSize size = window.size().boundedTo(best->size());
    return {QPoint(clampedStart(window.left(), size.width(), best->left(), best->width()),
                   clampedStart(window.top(), size.height(), best->top(), best->height())),
            size};
}

bool fillsAScreen(const QRect& window, const QList<QRect>& areas)
{
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) {
        return !area.isEmpty() && 10 * qint64(window.width()) >= 9 * qint64(area.width())
            && 10 * qint64(window.height()) >= 9 * qint64(area.height());
    });
}

}  // namespace korvix
