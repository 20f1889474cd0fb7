#pragma once

#include <QList>
#include <QRect>

namespace korvix {

// Where a window restored from the store may go on today's screens (a
// monitor it was on may be gone, or a smaller one in its place). Pure
// geometry on the screens' available areas, the primary screen's first.

// `window` as it is when at least half of it lies within the areas;
// otherwise moved, and shrunk if need be, into the area that holds most of
// it (the first area when none holds any of it). No areas: unchanged.
QRect fittedIntoScreens(const QRect& window, const QList<QRect>& areas);

// True when `window` fills (nine tenths or more of both sides of) one of the
// areas: a maximised window's size, which gives it nothing to return to.
bool fillsAScreen(const QRect& window, const QList<QRect>& areas);

}  // namespace korvix
