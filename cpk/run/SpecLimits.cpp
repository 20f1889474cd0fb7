#include "cpk/run/SpecLimits.h"

#include "cpk/grid/NumberText.h"

namespace korvix::SpecLimits {

QString limitText(const QString& text)
{
    return NumberText::isNumber(text) ? text : QString(kNone);
}

bool hasLimit(const QString& limit)
{
    return NumberText::isNumber(limit);
}

bool bothMissing(const QString& upper, const QString& lower)
{
    return !hasLimit(upper) && !hasLimit(lower);
}

QString centreText(const QString& upper, const QString& lower)
{
    if (!hasLimit(upper) || !hasLimit(lower))
        return kNone;
    return NumberText::plain((NumberText::toNumber(upper) + NumberText::toNumber(lower)) / 2);
}

}  // namespace korvix::SpecLimits
