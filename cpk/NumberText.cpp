/*
 * Formats doubles either with three decimals or in the shortest form of up to 15 digits that reads
 * back equal, and turns trimmed text into numbers. isNumber() accepts the same text as toNumber(),
 * which throws where the former returns false.
 */
#include "cpk/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace korvix::NumberText {

QString fixed3(double value)
{
    QString text = QString::number(value, 'f', 3);
    // A small negative such as -0.0004 rounds to a signed zero; only that exact text loses its
    // sign.
    if (text == QLatin1String("-0.000"))
        text.remove(0, 1);
    return text;
}

QString plain(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    int digits = 1;
    QString text;
    for (; digits <= 15; ++digits) {
        text = QString::number(value, 'g', digits);
        if (text.toDouble() == value)
            break;
    }
    // If no precision up to 15 reads back equal, the loop ends with 16 while the text holds 15
    // digits.
    digits = std::min(digits, 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e < 0)
        return text;
    // "%g" writes 10 as "1e+01"; numbers of an everyday size are written out.
    const int exponent = text.mid(e + 1).toInt();
    // 1200 arrives as "1.2e+03": 2 - 1 - 3 is negative, so zero decimals give "1200".
    if (exponent >= -5 && exponent < 15)
        return QString::number(value, 'f', std::max(0, digits - 1 - exponent));
    text = text.toUpper();
    text.replace(QLatin1String("E+0"), QLatin1String("E+"));
    text.replace(QLatin1String("E-0"), QLatin1String("E-"));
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
