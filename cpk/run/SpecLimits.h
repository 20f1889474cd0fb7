#pragma once

#include <QLatin1String>
#include <QString>

namespace korvix {

// An item's specification limits travel as texts: a number's text, or "*"
// where the item has no such limit.
namespace SpecLimits {

// The text of a limit that is not given. Constant-initialised, so that
// defaults of static objects may use it.
inline constexpr QLatin1String kNone("*");

// `text` itself when it is a number, else "*".
QString limitText(const QString& text);
// Whether `limit` gives a limit (is a number; "*" is none).
bool hasLimit(const QString& limit);
// Whether neither limit is given.
bool bothMissing(const QString& upper, const QString& lower);
// The middle of both limits as a plain number text; "*" unless both are numbers.
QString centreText(const QString& upper, const QString& lower);

}  // namespace SpecLimits
}  // namespace korvix
