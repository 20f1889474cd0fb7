#include "app/SaveFileName.h"

namespace korvix {

bool hasSuffix(const QString& fileName, const QString& suffix)
{
    return fileName.endsWith(suffix, Qt::CaseInsensitive);
}

QString workbookFileName(const QString& chosen)
{
    if (!hasSuffix(chosen, QStringLiteral(".xls")))
        return chosen;
    return chosen.left(chosen.size() - 4) + QStringLiteral(".xlsx");
}

QString suggestedFileName(const QString& stem, const QString& suffix)
{
    QString name = stem;
    for (const QChar bad : {QChar(u'/'), QChar(u'\\'), QChar(0)})
        name.replace(bad, QLatin1Char('_'));
    return name + suffix;
}

}  // namespace korvix
