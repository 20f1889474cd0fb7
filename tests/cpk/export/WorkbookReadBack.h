#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace korvix::test {

// The workbook's sheets as the independent reader (openpyxl) sees them.
QJsonArray readWorkbook(const QString& file);

// One cell of a sheet read back ("B11"): type, value, number format, font
// colour and size, fill. Empty when the sheet has no such cell.
QJsonObject cellOf(const QJsonArray& sheets, int sheet, const char* coordinate);

}  // namespace korvix::test
