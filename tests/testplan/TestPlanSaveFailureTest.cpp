#include "ProgramFiles.h"
#include "TestPrograms.h"
#include "TestRoot.h"
#include "ToolProcess.h"

#include "tsdb/TestProgramCatalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <set>

using namespace korvix;
using korvix::test::TestProgram;
using korvix::test::ToolRun;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The largest part of a workbook, uncompressed, as `unzip -l` lists it.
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

class TestPlanSaveFailure : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Enough steps that either form is several times the size of the
        // registry the command writes before it saves.
        TestProgram big(QStringLiteral("BIG"), QStringLiteral("PSU-2"), {QStringLiteral("+12V"), QStringLiteral("+5V")});
        for (int s = 0; s < 36; ++s)
            big.generic(QStringLiteral("HOLD UP TEST"), QStringLiteral("Load %1").arg(s), "50", {"3", "1.5"},
                        {"12.6", "5.25"}, {"11.4", "4.75"}, "230");
        tsdb::BuildTestSystem(home, {{big}, {}});
        test::setTestSystemHome(home);
    }
    QString out(const QString& name) const { return QDir(files).filePath(name); }

    test::ScopedTestRoot root;
    QString home = root.makeFolder(QStringLiteral("home"));
    QString files = root.makeFolder(QStringLiteral("files"));
};

TEST_P(TestPlanSaveFailure, AFailingWriteIsToldAndKeepsTheOldFile)
{
    const QString name = QString::fromLatin1(GetParam());
    const QString good = out(QStringLiteral("good-") + name);
    const ToolRun complete = test::runTool({"testplan", "--program", "BIG", "--save", good});
    ASSERT_EQ(complete.status, 0) << complete.err.toStdString();

    // Inside the largest part and at its last byte, in the middle of the
    // file and at its last byte.
    const qint64 size = QFileInfo(good).size();
    std::set<qint64> limits{size / 2, size - 1};
    if (name.endsWith(QLatin1String(".xlsx"))) {
        const qint64 part = largestPart(good);
        limits.insert({part / 2, part - 1});
    }
    const QString target = out(name);
    const QByteArray old = "an older test plan, kept whole\n";
    for (const qint64 limit : limits) {
        SCOPED_TRACE("file-size limit " + std::to_string(limit));
        QFile previous(target);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly) && previous.write(old) == old.size());
        previous.close();

        const ToolRun failed = test::runToolWithFileSizeLimit({"testplan", "--program", "BIG", "--save", target}, limit);
        EXPECT_EQ(failed.status, 1) << failed.out.toStdString() << failed.err.toStdString();
        EXPECT_TRUE(failed.err.contains(QStringLiteral("Cannot write %1: File too large").arg(target)))
            << failed.err.toStdString();
        EXPECT_EQ(failed.err.count(QLatin1Char('\n')), 1) << failed.err.toStdString();
        EXPECT_FALSE(failed.out.contains(QStringLiteral("written"))) << failed.out.toStdString();
        EXPECT_EQ(contentOf(target), old);
        EXPECT_EQ(QDir(files).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QFileInfo(good).fileName(), name}));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, TestPlanSaveFailure, ::testing::Values("plan.xlsx", "plan.txt"),
                         [](const auto& info) {
                             return std::string(info.param).substr(std::string(info.param).find('.') + 1);
                         });

}  // namespace
