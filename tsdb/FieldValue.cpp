#include "tsdb/FieldValue.h"

#include "tsdb/DataError.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace korvix::tsdb {
namespace {

[[noreturn]] void nullUsed()
{
    throw DataError(QStringLiteral("Invalid use of Null"));
}

bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

}  // namespace

double FieldValue::toDouble() const
{
    if (isNull())
        nullUsed();
    if (isNumberType(m_value))
        return m_value.toDouble();
    bool ok = false;
    const double d = m_value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        throw DataError(QStringLiteral("Type mismatch: \"%1\" is not a number").arg(m_value.toString()));
    return d;
}

int FieldValue::toInt() const
{
    const double d = toDouble();
    // Whole-number conversion rounds half to even, as the test system's own tools do.
    const double r = std::nearbyint(d);
    if (r < -2147483648.0 || r > 2147483647.0)
        throw DataError(QStringLiteral("Overflow: %1 does not fit a 32-bit whole number").arg(toText()));
    return int(r);
}

std::optional<double> FieldValue::storedNumber() const
{
    // A logical's text is "true" or "false", no number.
    if (m_value.typeId() == QMetaType::Bool || !isNumberType(m_value))
        return std::nullopt;
    // The shortest round-trip text of toText() reads back as this number.
    const double d = m_value.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<double> FieldValue::storedReal() const
{
    const int type = m_value.typeId();
    if (isNull() || (type != QMetaType::Double && type != QMetaType::Float))
        return std::nullopt;
    const double d = m_value.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

QString FieldValue::textOfReal(double d)
{
    // Plain digits in the range people read, as the test system shows numbers.
    const double a = std::fabs(d);
    const bool plain = a == 0.0 || (a >= 1e-5 && a < 1e15);
    if (plain && a != 0.0) {
        // The same shortest fixed-point text in one step, without the
        // locale's formatting: a log's every number passes here (zero's
        // sign is Qt's to drop).
        char text[64];
        const auto [end, error] = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed);
        if (error == std::errc())
            return QString::fromLatin1(text, end - text);
    }
    return QString::number(d, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

QString FieldValue::toText() const
{
    if (isNull())
        nullUsed();
    switch (m_value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return textOfReal(m_value.toDouble());
    case QMetaType::QByteArray:
        return QString::fromLatin1(m_value.toByteArray());
    default:
        return m_value.toString();
    }
}

}  // namespace korvix::tsdb
