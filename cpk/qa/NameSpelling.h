#pragma once

#include <QString>
#include <QStringList>

namespace korvix {

// Names in the QA database (station addresses, program names, column names)
// are one name whatever the case of their letters, as the Access database
// compared them; SQLite's NOCASE folds ASCII letters only, so the
// comparison is made here over all of Unicode.
namespace NameSpelling {

// Whether `a` and `b` are one name.
bool sameName(const QString& a, const QString& b);
// The position of the first of `names` that is `name`; -1 when none is.
qsizetype indexIn(const QStringList& names, const QString& name);
// The spelling `name` is stored under: the first of `names` that is
// `name`; empty when none is.
QString storedSpelling(const QStringList& names, const QString& name);
// Every spelling of `name` among `names`, in their order.
QStringList spellingsIn(const QStringList& names, const QString& name);

}  // namespace NameSpelling
}  // namespace korvix
