#include "FailedSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

namespace korvix::test {
namespace {

qint64 largestPart(const QString& xlsx)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), xlsx});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    qint64 largest = 0;
    for (const QByteArray& line : unzip.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 4 && fields[3].contains('.'))
            largest = std::max(largest, fields[0].toLongLong());
    }
    EXPECT_GT(largest, 0) << unzip.readAllStandardError().toStdString();
    return largest;
}

}  // namespace

std::set<qint64> saveFailurePoints(const QString& completeSave)
{
    const qint64 size = QFileInfo(completeSave).size();
    std::set<qint64> points{size / 2, size - 1};
    if (completeSave.endsWith(QLatin1String(".xlsx"))) {
        const qint64 part = largestPart(completeSave);
        points.insert({part / 2, part - 1});
    }
    return points;
}

void putOldFile(const QString& target, const QByteArray& old)
{
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(old) == old.size()) << target.toStdString();
}

void expectRefusedSave(const ToolRun& run, int status, const QString& target, const QByteArray& old,
                       const QString& claim, const QStringList& folderHolds)
{
    EXPECT_EQ(run.status, status) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Cannot write %1: File too large").arg(target))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(claim)) << run.out.toStdString();
    QFile file(target);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    EXPECT_EQ(QFileInfo(target).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folderHolds);
}

}  // namespace korvix::test
