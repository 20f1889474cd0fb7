#include "combine/ItemEntry.h"

namespace korvix::combine {

QString FormatItemEntry(int number, const QString& name)
{
    return QStringLiteral("%1 %2").arg(number, 2, 10, QLatin1Char('0')).arg(name);
}

int EntryStepNumber(const QString& entry)
{
    bool ok = false;
    const int number = entry.left(2).trimmed().toInt(&ok);
    return ok ? number : 0;
}

}  // namespace korvix::combine
