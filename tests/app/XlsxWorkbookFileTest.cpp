#include "app/XlsxWorkbookFile.h"

#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <stdexcept>

namespace korvix {
namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void fillSheet(lxw_workbook* workbook)
{
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
    if (!sheet)
        throw std::runtime_error("no sheet");
    for (int r = 0; r < 300; ++r) {
        checkXlsx(worksheet_write_number(sheet, lxw_row_t(r), 0, r * 0.5, nullptr));
        checkXlsx(worksheet_write_string(sheet, lxw_row_t(r), 1, QByteArray::number(r * 7).constData(), nullptr));
    }
}

// The workbook with one part replaced by Python's zipfile, so the package
// itself is sound (sizes and checksums agree) and only the part is cut,
// as libxlsxwriter packs a part whose temporary file could not be written.
QByteArray withPartCut(const QString& xlsx, const QString& part, const char* keep)
{
    const QString cut = xlsx + QStringLiteral(".cut");
    QProcess python;
    python.start(QStringLiteral(KORVIX_PYTHON),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "src = zipfile.ZipFile(sys.argv[1])\n"
                                 "dst = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
                                 "for i in src.infolist():\n"
                                 "    data = src.read(i.filename)\n"
                                 "    if i.filename == sys.argv[3]: data = data[:eval(sys.argv[4])]\n"
                                 "    dst.writestr(i.filename, data)\n"
                                 "dst.close()\n"),
                  xlsx, cut, part, QString::fromLatin1(keep)});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return contentOf(cut);
}

class XlsxWorkbookFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(WriteXlsxWorkbook(xlsx, fillSheet, &error)) << error.toStdString();
        whole = contentOf(xlsx);
        ASSERT_GT(whole.size(), 1000);
    }
    test::ScopedTestRoot root;
    QString folder = root.makeFolder("out");
    QString xlsx = QDir(folder).filePath("book.xlsx");
    QByteArray whole;
};

TEST_F(XlsxWorkbookFileTest, AWholeWorkbookIsWrittenAloneAndPassesTheCheck)
{
    EXPECT_EQ(XlsxPackageProblem(whole), QString());
    // The packer's temporary files went with it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("book.xlsx")});
}

TEST_F(XlsxWorkbookFileTest, EveryDamageIsFoundAndNamed)
{
    struct Damage {
        const char* label;
        QByteArray bytes;
        const char* inProblem;
    };
    QByteArray flipped = whole;
    flipped[200] = char(flipped[200] ^ 0x55);  // inside the first part's packed data
    const std::vector<Damage> damages{
        {"cut_to_a_tenth", whole.left(whole.size() / 10), "zip directory is missing"},
        {"cut_to_half", whole.left(whole.size() / 2), "zip directory is missing"},
        {"last_byte_missing", whole.left(whole.size() - 1), "zip directory"},
        {"a_byte_changed", flipped, "is incomplete"},
        {"sheet_cut_to_half", withPartCut(xlsx, "xl/worksheets/sheet1.xml", "len(data) // 2"),
         "part xl/worksheets/sheet1.xml is incomplete"},
        {"sheet_empty", withPartCut(xlsx, "xl/worksheets/sheet1.xml", "0"),
         "part xl/worksheets/sheet1.xml is incomplete"},
        {"styles_last_byte_missing", withPartCut(xlsx, "xl/styles.xml", "-1"), "part xl/styles.xml is incomplete"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        ASSERT_FALSE(d.bytes.isEmpty());
        const QString problem = XlsxPackageProblem(d.bytes);
        EXPECT_TRUE(problem.contains(QString::fromLatin1(d.inProblem))) << problem.toStdString();
    }
}

TEST_F(XlsxWorkbookFileTest, AFillThatFailsIsToldAndKeepsTheOldFile)
{
    QString error;
    const auto beyondTheLastRow = [](lxw_workbook* workbook) {
        fillSheet(workbook);
        checkXlsx(worksheet_write_number(workbook_get_worksheet_by_name(workbook, "Sheet1"), LXW_ROW_MAX, 0, 1, nullptr));
    };
    EXPECT_FALSE(WriteXlsxWorkbook(xlsx, beyondTheLastRow, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write %1: ").arg(xlsx))) << error.toStdString();
    EXPECT_EQ(contentOf(xlsx), whole);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("book.xlsx")});
}

}  // namespace
}  // namespace korvix
