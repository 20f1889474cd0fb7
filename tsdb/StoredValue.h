#pragma once

#include "tsdb/FieldValue.h"
#include "tsdb/paradox/ParadoxTypes.h"

#include <QString>

namespace korvix::tsdb {

inline constexpr qint64 kJulianDayBeforeYearOne = 1721425;  // QDate julian day of 0000-12-31
inline constexpr double kMsPerDay = 86400000.0;

// A value decoded by the codec as the statements give it: whole numbers
// and logicals as 64-bit integers, reals as doubles, dates and times as
// their ISO texts, text as text, bytes as bytes; blank as Null. A job that
// reads a table through the codec converts its fields with the same rules
// as one that reads it through a record set.
FieldValue FieldValueOf(const px::Value& value);

// The ISO text of a Date ("2026-12-25"), Time ("08:30:00", with ".zzz" when
// it has milliseconds) or Timestamp (the two joined by a blank) value.
QString DateTimeText(const px::Value& value);

}  // namespace korvix::tsdb
