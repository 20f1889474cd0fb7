#include "CpkTestSystem.h"
#include "cpk/run/DailyLogTable.h"
#include "cpk/workspace/StationLogHeader.h"
#include "tsdb/Connection.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/paradox/HeaderLayouts.h"
#include "tsdb/paradox/TableReader.h"

#include <QFile>
#include <gtest/gtest.h>

#include <span>

namespace korvix {
namespace {

const QDate kDay(2010, 1, 5);

// What the first pass takes of a header read on its own is what reading the
// table through a connection gives: the columns as a statement names them,
// the record count and the serial column, also for a header longer than
// the first read.
TEST(StationLogHeader, SameColumnsCountAndSerialAsTheTableReadThroughAConnection)
{
    test::CpkTestSystem system;
    QStringList withSerial = test::itemColumns(1, 3);
    // As many columns as a table holds, with long names: a header of more
    // than the first read.
    QStringList wide;
    for (int i = 1; i <= 255; ++i)
        wide << QStringLiteral("Output_voltage_full_l_%1").arg(i, 3, 10, QLatin1Char('0'));
    withSerial.insert(1, QStringLiteral("Serial_No"));
    const struct {
        int part;
        QStringList columns;
        int records;
    } cases[] = {{1, test::itemColumns(1, 3), 7}, {2, withSerial, 1}, {3, wide, 3}};
    for (const auto& c : cases)
        system.addLog(QStringLiteral("PS"), kDay, c.part, c.columns, c.records,
                      [](int r, int col) { return QVariant(r + col * 0.5); });
    system.build();
    const QString folder = tsdb::LogFolder(system.home());
    tsdb::Connection connection;
    connection.openParadoxFolder(folder);
    px::HeaderLayouts layouts;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("PS_20100105_%1").arg(c.part);
        const QString file = connection.tableFile(name);
        ASSERT_FALSE(file.isEmpty()) << name.toStdString();
        LogReadPosition at;
        const auto expected = ReadDailyLogTable(connection, kDailyLogAlias, name, 0, at, [] { return false; }, file);
        ASSERT_TRUE(expected);
        const auto header = ReadStationLogHeader(file, name, layouts);
        ASSERT_TRUE(header) << name.toStdString();
        EXPECT_EQ(header->fileName, expected->fileName);
        EXPECT_EQ(header->fieldNames, expected->fieldNames) << name.toStdString();
        EXPECT_EQ(header->records, c.records) << name.toStdString();
        EXPECT_EQ(header->serialField, expected->serialField) << name.toStdString();
        EXPECT_TRUE(header->rows.empty());
    }
    // The third case's header does not fit the first read.
    QFile wideFile(connection.tableFile(QStringLiteral("PS_20100105_3")));
    ASSERT_TRUE(wideFile.open(QIODevice::ReadOnly));
    const QByteArray head = wideFile.read(4);
    EXPECT_GT(px::headerSizeOf(std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), 4)), 8192u);
}

TEST(StationLogHeader, AMissingFileIsNoTableAndACutHeaderThrowsNamingTheFile)
{
    test::CpkTestSystem system;
    system.addLog(QStringLiteral("PS"), kDay, 1, test::itemColumns(1, 3), 5, [](int, int) { return QVariant(1.0); });
    system.build();
    const QString file = tsdb::LogFolder(system.home()) + QStringLiteral("PS_20100105_1.db");
    px::HeaderLayouts layouts;
    EXPECT_FALSE(ReadStationLogHeader(tsdb::LogFolder(system.home()) + QStringLiteral("PS_20100106_1.db"),
                                      QStringLiteral("PS_20100106_1"), layouts));
    QFile cut(file);
    ASSERT_TRUE(cut.resize(100));
    try {
        ReadStationLogHeader(file, QStringLiteral("PS_20100105_1"), layouts);
        FAIL() << "a cut header was read";
    } catch (const std::exception& e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("PS_20100105_1.db")), -1) << e.what();
    }
}

}  // namespace
}  // namespace korvix
