#include "WorkbookReadBack.h"

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace korvix::test {

QJsonArray readWorkbook(const QString& file)
{
    QProcess reader;
    reader.start(QStringLiteral(KORVIX_PYTHON), {QStringLiteral(KORVIX_READ_WORKBOOK), file});
    EXPECT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value(QStringLiteral("sheets")).toArray();
}

QJsonObject cellOf(const QJsonArray& sheets, int sheet, const char* coordinate)
{
    return sheets.at(sheet).toObject().value(QStringLiteral("cells")).toObject().value(QLatin1String(coordinate)).toObject();
}

}  // namespace korvix::test
