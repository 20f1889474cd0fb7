#include "cpk/grid/DateText.h"

#include <QRegularExpression>

namespace korvix::DateText {

QString writeFormat(const QLocale& locale)
{
    QString f = locale.dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return f;
}

QString format(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, writeFormat(locale));
}

std::optional<QDate> parse(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Two-digit years first: a four-digit pattern would take "10" as year 10.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    if (!shortFormat.contains(QLatin1String("yyyy"))) {
        const QDate d = locale.toDate(t, shortFormat);
        if (d.isValid()) {
            const int yy = ((d.year() % 100) + 100) % 100;
            return QDate(yy < 30 ? 2000 + yy : 1900 + yy, d.month(), d.day());
        }
    }
    QDate d = locale.toDate(t, writeFormat(locale));
    if (d.isValid())
        return d;
    d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    return std::nullopt;
}

}  // namespace korvix::DateText
