#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <optional>

namespace korvix {

// The date boxes' texts: the short date format of the system's locale,
// written with a four-digit year so that what the window writes always
// reads back as the same day. Reading also takes the two-digit-year form
// (00-29 = 2000s, 30-99 = 1900s) and ISO "YYYY-MM-DD".
namespace DateText {

QString writeFormat(const QLocale& locale = QLocale::system());
QString format(const QDate& date, const QLocale& locale = QLocale::system());
std::optional<QDate> parse(const QString& text, const QLocale& locale = QLocale::system());

}  // namespace DateText
}  // namespace korvix
