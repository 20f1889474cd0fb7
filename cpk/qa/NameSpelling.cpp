#include "cpk/qa/NameSpelling.h"

namespace korvix::NameSpelling {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

qsizetype indexIn(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (sameName(names.at(i), name))
            return i;
    }
    return -1;
}

QString storedSpelling(const QStringList& names, const QString& name)
{
    const qsizetype i = indexIn(names, name);
    return i < 0 ? QString() : names.at(i);
}

QStringList spellingsIn(const QStringList& names, const QString& name)
{
    QStringList spellings;
    for (const QString& stored : names) {
        if (sameName(stored, name))
            spellings << stored;
    }
    return spellings;
}

}  // namespace korvix::NameSpelling
