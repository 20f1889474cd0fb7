#include "CpkTestSystem.h"
#include "ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace korvix {
namespace {

using test::CpkTestSystem;
using test::ToolRun;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The uncompressed sizes of a workbook's parts, read by Python's zipfile.
std::vector<qint64> partSizes(const QString& xlsx)
{
    QProcess python;
    python.start(QStringLiteral(KORVIX_PYTHON),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.file_size)"),
                  xlsx});
    EXPECT_TRUE(python.waitForFinished(30000));
    std::vector<qint64> sizes;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            sizes.push_back(line.toLongLong());
    EXPECT_FALSE(sizes.empty()) << python.readAllStandardError().toStdString();
    return sizes;
}

// File-size limits that stop the save at different points: inside the
// largest part of a workbook and at its last byte, in the middle of the
// file and at its last byte.
std::set<qint64> failurePoints(const QString& good)
{
    const qint64 size = QFileInfo(good).size();
    std::set<qint64> points{size / 2, size - 1};
    if (good.endsWith(QLatin1String(".xlsx"))) {
        const std::vector<qint64> parts = partSizes(good);
        const qint64 largest = parts.empty() ? size : *std::max_element(parts.begin(), parts.end());
        points.insert({largest / 2, largest - 1});
    }
    return points;
}

struct SaveForm {
    const char* label;
    const char* fileName;
    bool formulas;
};

class CpkSaveFailure : public testing::TestWithParam<SaveForm> {
protected:
    void SetUp() override
    {
        system.addProgram(QStringLiteral("PS-1"), 16, 2);
        // Enough items that every form is several times the size of the
        // files the command writes before it saves (the registry).
        system.addLog(QStringLiteral("PS-1"), QDate(2010, 1, 5), 1, test::itemColumns(16, 2), 40,
                      [](int r, int c) { return QVariant(5.0 * (c % 2 + 1) + ((r % 5) - 2) * 0.05); });
        system.build();
        system.cache({QStringLiteral("PS-1")});
    }
    QStringList saving(const QString& file) const
    {
        QStringList arguments{"cpk", "--program", "PS-1", "--from", "2010-01-05", "--to", "2010-01-05", "--save", file};
        if (GetParam().formulas)
            arguments << QStringLiteral("--formulas");
        return arguments;
    }

    CpkTestSystem system;
    QTemporaryDir dir;
};

TEST_P(CpkSaveFailure, AFailingWriteIsToldAndKeepsTheOldFile)
{
    QDir folder(dir.path());
    const QString good = folder.filePath(QStringLiteral("good-") + QString::fromLatin1(GetParam().fileName));
    const ToolRun complete = test::runTool(saving(good));
    ASSERT_TRUE(complete.status == 0 || complete.status == 1) << complete.err.toStdString();
    ASSERT_TRUE(complete.out.contains(QStringLiteral("Saved ") + good)) << complete.out.toStdString();

    const QString target = folder.filePath(QString::fromLatin1(GetParam().fileName));
    const QByteArray old = "an older report, kept whole\n";
    for (const qint64 limit : failurePoints(good)) {
        SCOPED_TRACE("file-size limit " + std::to_string(limit));
        QFile previous(target);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly) && previous.write(old) == old.size());
        previous.close();

        const ToolRun failed = test::runToolWithFileSizeLimit(saving(target), limit);
        EXPECT_EQ(failed.status, 4) << failed.out.toStdString() << failed.err.toStdString();
        EXPECT_TRUE(failed.err.contains(QStringLiteral("Cannot write %1: File too large").arg(target)))
            << failed.err.toStdString();
        EXPECT_EQ(failed.err.count(QLatin1Char('\n')), 1) << failed.err.toStdString();
        EXPECT_FALSE(failed.out.contains(QStringLiteral("Saved"))) << failed.out.toStdString();
        EXPECT_EQ(contentOf(target), old);
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QFileInfo(good).fileName(), QFileInfo(target).fileName()}));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CpkSaveFailure,
                         testing::Values(SaveForm{"workbook", "report.xlsx", false},
                                         SaveForm{"workbook_with_formulas", "report.xlsx", true},
                                         SaveForm{"pdf_report", "report.pdf", false},
                                         SaveForm{"text_dump", "report.txt", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvix
