/*
 * Runs the built program twice as a separate process, first to create demo data and then to save a
 * capability report as PDF. The number of failing items is taken from the text the second run
 * prints, and the page count and page texts come from poppler. The two are then compared, so the
 * later steps depend on the demo having failing items.
 */
#include "TestRoot.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace korvix {
namespace {

// The executable itself, as a user runs it without a display: the demo,
// then `cpk --save report.pdf`, read back with poppler's tools.
QString runTool(const QString& program, const QStringList& arguments, int* status)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the command chooses its own
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Standard output comes first and standard error is appended whole, not interleaved. The
    // startsWith checks on page text rely on this order, since a warning from the tool can then
    // only follow the text.
    return QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
}

TEST(ReportCharts, CommandWritesAChartPagePerFailingItemWithoutADisplay)
{
    test::ScopedTestRoot root;
    const QString home = root.makeFolder(QStringLiteral("home"));
    int status = -1;
    const QString tool = QStringLiteral(KORVIX_EXECUTABLE);
    runTool(tool, {QStringLiteral("demo"), home}, &status);
    ASSERT_EQ(status, 0);

    const QString pdf = home + QStringLiteral("/report.pdf");
    // Read once, so that both ends of the date range derive from the same day even if midnight
    // passes during the test.
    const QDate today = QDate::currentDate();
    const QString grid = runTool(tool,
                                 {QStringLiteral("cpk"), QStringLiteral("--program"), QStringLiteral("ATX650-A01"),
                                  QStringLiteral("--from"), today.addDays(-7).toString(Qt::ISODate),
                                  QStringLiteral("--to"), today.toString(Qt::ISODate), QStringLiteral("--save"), pdf},
                                 &status);
    ASSERT_EQ(status, 1) << grid.toStdString();  // the demo's program has failing items
    const int failing = int(grid.count(QStringLiteral(" FAIL")));
    ASSERT_GT(failing, 0);

    const QString info = runTool(QStringLiteral(KORVIX_PDFINFO), {pdf}, &status);
    const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    const int total = pages.captured(1).toInt();
    // Strictly more pages than failing items means at least one grid page, which also keeps total
    // - failing a valid page number below.
    ASSERT_GT(total, failing);
    const auto pageText = [&](int page) {
        int ignored = 0;
        // Equal first and last page numbers limit the output to one page, and the final "-" sends
        // it to standard output.
        return runTool(QStringLiteral(KORVIX_PDFTOTEXT),
                       {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                        QStringLiteral("-")},
                       &ignored);
    };
    // The grid's pages first, then exactly one page per failing item.
    EXPECT_FALSE(pageText(total - failing).startsWith(QStringLiteral("Cpk of ATX650-A01: ")));
    // With 5 pages and 2 failing items, page 3 must lack the chart title while pages 4 and 5 must
    // start with it.
    for (int page = total - failing + 1; page <= total; ++page)
        EXPECT_TRUE(pageText(page).startsWith(QStringLiteral("Cpk of ATX650-A01: "))) << page;
}

}  // namespace
}  // namespace korvix
