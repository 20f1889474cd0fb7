/*
 * Runs the `cpk` command with --report on generated measurements and reads the PDF back page by
 * page. The fixture builds one program with two measured items, one steady and one widely spread,
 * so a report has both a passing and a failing item to sort and select. A run that saves its
 * report still ends with status 1 because of the failing item, while a report that cannot be
 * written is expected to give status 4. Tests that add more logs have to call build() again before
 * they run the tool.
 */
#include "CpkTestSystem.h"
#include "FailedSave.h"
#include "PdfReadBack.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::CpkTestSystem;

// `cpk --report` through the real executable: the capability report read
// back with poppler, and a write that fails part way.
class CapabilityReportCommand : public testing::Test {
protected:
    void SetUp() override
    {
        system.addProgram(QStringLiteral("PS-1"), 1, 2);
        // Thirty rows for two items. r % 5 - 2 runs from -2 to 2, so column 0 stays within 5.0 ±
        // 0.1 and column 1 within 10.0 ± 0.6. The means sit at 5 and 10, so it is the spread that
        // sets the items apart.
        system.addLog(QStringLiteral("PS-1"), QDate(2010, 1, 5), 1, test::itemColumns(1, 2), 30, [](int r, int c) {
            // Load 2 spreads widely: it fails the default limit.
            return QVariant(5.0 * (c + 1) + ((r % 5) - 2) * (c == 1 ? 0.3 : 0.05));
        });
        system.build();
        system.cache({QStringLiteral("PS-1")});
    }
    // Both dates are the day of the log added in SetUp. Extra options go to the end, after the
    // report's file name.
    QStringList reporting(const QString& file, QStringList more = {}) const
    {
        return QStringList{"cpk", "--program", "PS-1", "--from", "2010-01-05", "--to", "2010-01-05", "--report", file}
               + more;
    }

    CpkTestSystem system;
    QTemporaryDir dir;
};

TEST_F(CapabilityReportCommand, ScreeningThenTheFailingItemsOrEveryItem)
{
    const QString pdf = QDir(dir.path()).filePath(QStringLiteral("capability.pdf"));
    const test::ToolRun failing = test::runTool(reporting(pdf));
    ASSERT_EQ(failing.status, 1) << failing.err.toStdString();
    EXPECT_TRUE(failing.out.contains(QStringLiteral("Saved ") + pdf)) << failing.out.toStdString();
    // One page for the screening and one for the only failing item; the passing item gets no page
    // by default.
    ASSERT_EQ(test::pdfPageCount(pdf), 2);
    const QString screening = test::pdfPageText(pdf, 1, true);
    EXPECT_TRUE(screening.contains(QStringLiteral("Cpk of PS-1: screening, worst first"))) << screening.toStdString();
    // The failing item first.
    EXPECT_LT(screening.indexOf(QStringLiteral("Vo_1_1_2")), screening.indexOf(QStringLiteral("Vo_1_1_1")))
        << screening.toStdString();
    EXPECT_TRUE(test::pdfPageText(pdf, 2).contains(QStringLiteral("Cpk of PS-1: Vo_1_1_2")));

    // Written over the first report, so the page count below also shows that the old file was
    // replaced. In JSON format standard output must begin and end with a brace, which a "Saved"
    // line before or after the object would break.
    const test::ToolRun every = test::runTool(reporting(pdf, {"--all-items", "--format", "json"}));
    ASSERT_EQ(every.status, 1) << every.err.toStdString();
    EXPECT_TRUE(every.out.trimmed().startsWith(QLatin1Char('{')) && every.out.trimmed().endsWith(QLatin1Char('}')))
        << every.out.toStdString();
    ASSERT_EQ(test::pdfPageCount(pdf), 3);
    // The passing item comes last, since the pages keep the order of the screening, worst first.
    EXPECT_TRUE(test::pdfPageText(pdf, 3).contains(QStringLiteral("Cpk of PS-1: Vo_1_1_1")));
}

// With --trend each item's page charts its Cpk per period of the range; the
// same report without it charts none.
TEST_F(CapabilityReportCommand, TheTrendChartedOnEachItemsPage)
{
    // A second log one week later gives the trend a second period. Its values differ by 0.02 at
    // most, but the first log keeps the range failing, so status 1 is still expected.
    system.addLog(QStringLiteral("PS-1"), QDate(2010, 1, 12), 1, test::itemColumns(1, 2), 6,
                  [](int r, int c) { return QVariant(5.0 * (c + 1) + 0.01 * (r % 3)); });
    system.build();
    const QString pdf = QDir(dir.path()).filePath(QStringLiteral("trend.pdf"));
    const QStringList range{"cpk", "--program", "PS-1", "--from", "2010-01-05", "--to", "2010-01-12",
                            "--report", pdf, "--all-items"};
    // Both runs write the same file, and the one without --trend comes second, so a chart left
    // from the first run would be noticed.
    for (const bool trend : {true, false}) {
        SCOPED_TRACE(trend ? "with --trend" : "without");
        const test::ToolRun run = test::runTool(range + (trend ? QStringList{"--trend", "week"} : QStringList{}));
        ASSERT_EQ(run.status, 1) << run.err.toStdString();
        ASSERT_EQ(test::pdfPageCount(pdf), 3);
        for (int page = 2; page <= 3; ++page) {
            const QString text = test::pdfPageText(pdf, page);
            // Comparing with trend checks both directions in one line: the text must be there with
            // the option and absent without it. Weeks run from Monday to Sunday and are cut to the
            // range, so the first ends on 2010-01-10 and the second on 2010-01-12, the --to date.
            EXPECT_EQ(text.contains(QStringLiteral("Cpk per period")), trend) << text.toStdString();
            // 2010-01-05 is a Tuesday: two weeks.
            EXPECT_EQ(text.contains(QStringLiteral("Period: 1 = 2010-01-05..2010-01-10, 2 = 2010-01-11..2010-01-12")),
                      trend)
                << text.toStdString();
        }
    }
}

TEST_F(CapabilityReportCommand, AFailingWriteIsToldAndKeepsTheOldFile)
{
    QDir folder(dir.path());
    const QString good = folder.filePath(QStringLiteral("good.pdf"));
    // A complete report is written first because the size limits tried below are worked out from
    // it. Status 1 is the failing item again, not a failed save.
    ASSERT_EQ(test::runTool(reporting(good)).status, 1);
    const QString target = folder.filePath(QStringLiteral("report.pdf"));
    const QByteArray old = "an older report, kept whole\n";
    for (const qint64 limit : test::saveFailurePoints(good)) {
        SCOPED_TRACE("file-size limit " + std::to_string(limit));
        // Put back before each limit, so that every round starts from the same old file whatever
        // the round before did to it.
        test::putOldFile(target, old);
        // Status 4 keeps a failed write apart from the 1 of a report that was saved but holds a
        // failing item.
        test::expectRefusedSave(test::runToolWithFileSizeLimit(reporting(target), limit), 4, target, old,
                                QStringLiteral("Saved"), {QFileInfo(good).fileName(), QFileInfo(target).fileName()});
    }
}

}  // namespace
}  // namespace korvix
