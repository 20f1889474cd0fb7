#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace korvix {

// The date boxes' texts: the system's short date format, written with a
// four-digit year so that what the window writes always reads back as the
// same day. Reading also takes the two-digit-year form (00-29 = 2000s,
// 30-99 = 1900s) and ISO "YYYY-MM-DD".
namespace DateText {

QString writeFormat();  // the short format with the year widened to four digits
QString format(const QDate& date);
std::optional<QDate> parse(const QString& text);

}  // namespace DateText
}  // namespace korvix
