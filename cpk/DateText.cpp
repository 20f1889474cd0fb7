/*
 * Converts dates to and from text in the system locale's short format. Reading tries the widened
 * format that writing uses, then the locale's own short format, then ISO, and the first valid date
 * wins.
 */
#include "cpk/DateText.h"

#include <QLocale>
#include <QRegularExpression>

namespace korvix::DateText {
namespace {

QString shortFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

}  // namespace

QString writeFormat()
{
    QString f = shortFormat();
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return f;
}

QString format(const QDate& date)
{
    return QLocale::system().toString(date, writeFormat());
}

std::optional<QDate> parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QLocale locale = QLocale::system();
    QDate d = locale.toDate(t, writeFormat());
    if (d.isValid())
        return d;
    const QString two = shortFormat();
    if (!two.contains(QLatin1String("yyyy"))) {
        d = locale.toDate(t, two);
        if (d.isValid()) {
            // Only the last two digits of the parsed year count, whatever century Qt put them in:
            // 29 gives 2029, 30 gives 1930.
            const int yy = d.year() % 100;
            return QDate(yy < 30 ? 2000 + yy : 1900 + yy, d.month(), d.day());
        }
    }
    d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    return std::nullopt;
}

}  // namespace korvix::DateText
