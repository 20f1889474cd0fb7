#include "tsdb/StoredValue.h"

#include <QByteArray>
#include <QDate>
#include <QTime>

#include <cmath>
#include <cstdint>

namespace korvix::tsdb {
namespace {

QString dateText(std::int64_t day)
{
    return QDate::fromJulianDay(kJulianDayBeforeYearOne + day).toString(Qt::ISODate);
}

QString timeText(std::int64_t ms)
{
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(ms));
    return t.toString(ms % 1000 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

}  // namespace

QString DateTimeText(const px::Value& value)
{
    using K = px::Value::Kind;
    switch (value.kind) {
    case K::Date:
        return dateText(value.integer);
    case K::Time:
        return timeText(value.integer);
    case K::Timestamp: {
        const auto day = std::int64_t(std::floor(value.real / kMsPerDay));
        const auto ms = std::int64_t(value.real - double(day) * kMsPerDay);
        return dateText(day) + QLatin1Char(' ') + timeText(ms);
    }
    default:
        return {};
    }
}

FieldValue FieldValueOf(const px::Value& value)
{
    using K = px::Value::Kind;
    switch (value.kind) {
    case K::Null:
        return FieldValue();
    case K::Integer:
    case K::Logical:
        return FieldValue(QVariant(qint64(value.integer)));
    case K::Real:
        return FieldValue(QVariant(value.real));
    case K::Date:
    case K::Time:
    case K::Timestamp:
        return FieldValue(QVariant(DateTimeText(value)));
    case K::Text:
        return FieldValue(QVariant(QString::fromUtf8(value.text.data(), qsizetype(value.text.size()))));
    case K::Bytes:
        return FieldValue(QVariant(value.text.empty() ? QByteArray()
                                                      : QByteArray(value.text.data(), qsizetype(value.text.size()))));
    }
    return FieldValue();
}

}  // namespace korvix::tsdb
