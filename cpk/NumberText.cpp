#include "cpk/NumberText.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace korvix::NumberText {

QString fixed3(double value)
{
    QString text = QString::number(value, 'f', 3);
    if (text == QLatin1String("-0.000"))
        text.remove(0, 1);
    return text;
}

QString plain(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString text;
    for (int digits = 1; digits <= 15; ++digits) {
        text = QString::number(value, 'g', digits);
        if (text.toDouble() == value)
            break;
    }
    if (text.contains(QLatin1Char('e'))) {
        text = text.toUpper();
        // "1E-05" -> "1E-5"
        text.replace(QLatin1String("E+0"), QLatin1String("E+"));
        text.replace(QLatin1String("E-0"), QLatin1String("E-"));
    }
    return text;
}

bool isNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

double toNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || text.trimmed().isEmpty())
        throw std::invalid_argument("Type mismatch: \"" + text.toStdString() + "\" is not a number");
    return value;
}

int toInteger(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument("Type mismatch: \"" + text.toStdString() + "\" is not a whole number");
    return value;
}

}  // namespace korvix::NumberText
