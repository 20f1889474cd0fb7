/*
 * Makes the testplan command fail part-way through a save by limiting the file size, once for the
 * workbook form and once for the text form. The fixture builds a test system holding one program.
 * The test first saves that program without a limit, derives the failing limits from the complete
 * file, and then expects status 1 and an untouched older file at the target for each limit.
 */
#include "ProgramFiles.h"
#include "TestPrograms.h"
#include "TestRoot.h"
#include "FailedSave.h"

#include "tsdb/TestProgramCatalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace korvix;
using korvix::test::TestProgram;

namespace {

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

    // Must stay ahead of home and files: members are initialised in declaration order, and both
    // folders are made through root.
    test::ScopedTestRoot root;
    QString home = root.makeFolder(QStringLiteral("home"));
    QString files = root.makeFolder(QStringLiteral("files"));
};

TEST_P(TestPlanSaveFailure, AFailingWriteIsToldAndKeepsTheOldFile)
{
    const QString name = QString::fromLatin1(GetParam());
    const QString good = out(QStringLiteral("good-") + name);
    const test::ToolRun complete = test::runTool({"testplan", "--program", "BIG", "--save", good});
    ASSERT_EQ(complete.status, 0) << complete.err.toStdString();

    const QString target = out(name);
    const QByteArray old = "an older test plan, kept whole\n";
    for (const qint64 limit : test::saveFailurePoints(good)) {
        SCOPED_TRACE("file-size limit " + std::to_string(limit));
        // Put back for each limit, so no round depends on what the one before it left.
        test::putOldFile(target, old);
        test::expectRefusedSave(
            test::runToolWithFileSizeLimit({"testplan", "--program", "BIG", "--save", target}, limit), 1, target,
            old, QStringLiteral("written"), {QFileInfo(good).fileName(), name});
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, TestPlanSaveFailure, ::testing::Values("plan.xlsx", "plan.txt"),
                         [](const auto& info) {
                             // Keeps the part after the dot, "plan.xlsx" giving "xlsx", because a
                             // gtest name may not contain a dot.
                             return std::string(info.param).substr(std::string(info.param).find('.') + 1);
                         });

}  // namespace
