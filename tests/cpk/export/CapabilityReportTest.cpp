#include "PdfReadBack.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"
#include "WorkbookReadBack.h"
#include "cpk/export/CapabilityFigures.h"
#include "cpk/export/CapabilityReport.h"
#include "cpk/export/CpkPdfReport.h"
#include "cpk/export/CpkSave.h"
#include "cpk/export/CpkWorkbook.h"
#include "cpk/export/CpkWorkbookWriter.h"
#include "cpk/run/ElectronicLoads.h"
#include "cpk/stats/CapabilityFigureList.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace korvix {
namespace {

// A Cpk text file of four columns with a 30-sample run each: "steady"
// passes; "skewed" fails and is not normal; "drifting" fails with a trend
// the control rules catch; "tight" passes on Ppk but not by much.
QByteArray textFile()
{
    QByteArray text = "SN,steady,skewed,drifting,tight\r\n";
    for (int k = 0; k < 30; ++k) {
        const double wave = std::sin(k * 1.7) + std::cos(k * 0.9);
        const double steady = 5.0 + 0.04 * wave;
        const double skewed = 3.0 + 0.2 * std::pow(1.0 + std::sin(k * 2.3), 3);
        const double drifting = 1.0 + 0.012 * k + 0.01 * wave;
        const double tight = 2.0 + 0.05 * wave;
        text += QStringLiteral("%1,%2,%3,%4,%5\r\n")
                    .arg(k + 1)
                    .arg(steady, 0, 'f', 4)
                    .arg(skewed, 0, 'f', 4)
                    .arg(drifting, 0, 'f', 4)
                    .arg(tight, 0, 'f', 4)
                    .toLatin1();
    }
    text += "Max,5.5,5,1.5,2.3\r\nMin,4.5,2.9,0.9,1.7\r\n";
    return text;
}

class CapabilityReport : public testing::Test {
protected:
    void SetUp() override
    {
        // As the windows do: a save draws and writes through the installed writers.
        InstallPdfReport();
        setCpkWorkbookWriter(&ExportWorkbook);
        ElectronicLoads::instance().resetToDefaults();
        const QString path = file(QStringLiteral("cpk1.txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(textFile());
        f.close();
        ws.OpenWithoutStations();
        controls.program = QStringLiteral("PS-9");
        controls.textFile = true;
        controls.textFilePath = path;
        ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed);
        items = AnalyseWorkspaceItems(ws);
        ASSERT_EQ(items.size(), 4u);
    }
    QString file(const QString& name) const { return QDir(root.path()).filePath(name); }
    CapabilityReportOptions options(bool all) const
    {
        CapabilityReportOptions o;
        o.title = CpkReportTitle(const_cast<CpkWorkspace&>(ws));
        o.minimumCpk = 1.33;
        o.allItems = all;
        return o;
    }
    std::vector<QString> failingInScreeningOrder() const
    {
        std::vector<QString> names;
        for (const ScreeningRow& row : ScreeningRows(items))
            if (row.failed)
                names.push_back(row.item->itemName);
        return names;
    }

    test::ScopedTestRoot root;
    test::ScriptedDialogs dialogs;
    CpkValueControls controls;
    CpkWorkspace ws{controls};
    std::vector<ItemCapability> items;
};

const ItemCapability& itemNamed(const std::vector<ItemCapability>& items, const char* name)
{
    for (const ItemCapability& item : items)
        if (item.itemName == QLatin1String(name))
            return item;
    throw std::invalid_argument(name);
}

TEST_F(CapabilityReport, TheGridsVerdictAndTheFiguresMeetInTheItems)
{
    // The grid fails what the analysis's Ppk (the grid's Cpk) does not pass.
    for (const ItemCapability& item : items)
        EXPECT_EQ(item.failedInGrid, !(*item.analysis.ppk.value > 1.33)) << item.itemName.toStdString();
    EXPECT_TRUE(itemNamed(items, "skewed").analysis.normality.rejected);
    EXPECT_FALSE(itemNamed(items, "steady").analysis.normality.rejected);
    EXPECT_GT(itemNamed(items, "drifting").analysis.charts.outOfControlPoints, 0);
    // Worst first: each row's lower of Cpk and Ppk is no larger than the next one's.
    const std::vector<ScreeningRow> rows = ScreeningRows(items);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto key = [](const ScreeningRow& r) {
            return std::min(*r.item->analysis.cpk.value, *r.item->analysis.ppk.value);
        };
        EXPECT_LE(key(rows[i - 1]), key(rows[i]));
    }
    EXPECT_EQ(rows.front().texts.value(1), QString::number(*rows.front().item->analysis.cpk.value, 'f', 3));
}

struct PageCase {
    const char* name;
    bool allItems;
};

class CapabilityReportPages : public CapabilityReport, public testing::WithParamInterface<PageCase> {};

TEST_P(CapabilityReportPages, ScreeningFirstThenAPagePerItemReadBack)
{
    const QString pdf = file(QStringLiteral("capability.pdf"));
    QString error;
    ASSERT_TRUE(ExportCapabilityReport(items, options(GetParam().allItems), pdf, &error)) << error.toStdString();
    std::vector<QString> paged;
    if (GetParam().allItems)
        for (const ScreeningRow& row : ScreeningRows(items))
            paged.push_back(row.item->itemName);
    else
        paged = failingInScreeningOrder();
    ASSERT_FALSE(paged.empty());
    ASSERT_EQ(test::pdfPageCount(pdf), 1 + int(paged.size()));

    // The screening page: the captions, then every item worst first.
    const QString first = test::pdfPageText(pdf, 1, true);
    for (const QString& caption : ScreeningCaptions())
        EXPECT_TRUE(first.contains(caption)) << caption.toStdString() << "\n" << first.toStdString();
    qsizetype at = first.indexOf(QStringLiteral("Marks"));
    for (const ScreeningRow& row : ScreeningRows(items)) {
        const qsizetype next = first.indexOf(QRegularExpression(QStringLiteral("\\b%1\\b").arg(row.item->itemName)), at);
        EXPECT_GT(next, at) << row.item->itemName.toStdString() << " out of order:\n" << first.toStdString();
        at = next;
        // Its line holds its Cpk and Ppk texts.
        const QString line = first.mid(next, first.indexOf(QLatin1Char('\n'), next) - next);
        EXPECT_TRUE(line.contains(row.texts[1]) && line.contains(row.texts[2])) << line.toStdString();
    }

    // Each item page: its name in the heading, its figures, its notes and the charts' titles.
    for (std::size_t k = 0; k < paged.size(); ++k) {
        const QString text = test::pdfPageText(pdf, int(k) + 2, true);
        const ItemCapability& item = itemNamed(items, paged[k].toLatin1().constData());
        EXPECT_TRUE(text.contains(QStringLiteral("Cpk of PS-9: %1").arg(item.itemName))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("fails the Cpk limit")), item.failedInGrid) << text.toStdString();
        for (const char* caption : {"Sigma within (MR-bar / 1.128)", "Cpk lower bound, one-sided", "Anderson-Darling p-value",
                                    "Capability histogram", "Normal probability plot", "Individuals chart",
                                    "Moving-range chart"})
            EXPECT_TRUE(text.contains(QLatin1String(caption))) << caption << " on the page of "
                                                              << item.itemName.toStdString();
        EXPECT_TRUE(text.contains(QString::number(*item.analysis.cpk.value, 'g', 6))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Normality is rejected")), item.analysis.normality.rejected);
        EXPECT_EQ(text.contains(QStringLiteral("Percentile index")), item.analysis.normality.rejected);
    }
}

INSTANTIATE_TEST_SUITE_P(Report, CapabilityReportPages,
                         testing::Values(PageCase{"failingItems", false}, PageCase{"allItems", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CapabilityReport, AReportThatCannotBeWrittenSaysWhyAndKeepsTheOldFile)
{
    QString error;
    EXPECT_FALSE(ExportCapabilityReport(items, options(false), file(QStringLiteral("gone/report.pdf")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("report.pdf"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1Char('\n')));
    // A name taken by a folder that holds a file: the finished report cannot
    // replace it (not even for root), and what was there stays.
    const QString taken = file(QStringLiteral("taken.pdf"));
    ASSERT_TRUE(QDir().mkpath(taken));
    QFile inside(QDir(taken).filePath(QStringLiteral("inside.txt")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("old");
    inside.close();
    EXPECT_FALSE(ExportCapabilityReport(items, options(false), taken, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("taken.pdf"))) << error.toStdString();
    ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
    EXPECT_EQ(inside.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList{QStringLiteral("cpk1.txt")});
}

TEST_F(CapabilityReport, TheSavedPdfReportOpensWithTheScreeningTable)
{
    const QString pdf = file(QStringLiteral("saved.pdf"));
    ASSERT_EQ(SaveCpkResults(ws, pdf, false), pdf);
    const QString first = test::pdfPageText(pdf, 1, true);
    EXPECT_TRUE(first.contains(QStringLiteral("Cpk of PS-9: screening, worst first"))) << first.toStdString();
    const QString second = test::pdfPageText(pdf, 2, true);
    EXPECT_TRUE(second.contains(QStringLiteral("Sigma")) && !second.contains(QStringLiteral("screening")))
        << second.toStdString();
}

TEST_F(CapabilityReport, TheSavedWorkbookHoldsTheScreeningSheet)
{
    const QString xlsx = file(QStringLiteral("saved.xlsx"));
    ASSERT_EQ(SaveCpkResults(ws, xlsx, false), xlsx);
    const QJsonArray sheets = test::readWorkbook(xlsx);
    ASSERT_EQ(sheets.size(), 4);
    const int s = 3;
    EXPECT_EQ(sheets.at(s).toObject().value("name").toString(), QLatin1String(kScreeningSheet));
    const QStringList captions = ScreeningCaptions();
    for (int c = 0; c < captions.size(); ++c) {
        const QByteArray cell = QByteArray(1, char('A' + c)) + "1";
        EXPECT_EQ(test::cellOf(sheets, s, cell.constData()).value("value").toString(), captions[c]);
    }
    const std::vector<ScreeningRow> rows = ScreeningRows(items);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QByteArray row = QByteArray::number(qulonglong(r + 2));
        EXPECT_EQ(test::cellOf(sheets, s, ("A" + row).constData()).value("value").toString(), rows[r].item->itemName);
        // The figures as numbers in full, not as their three-decimal texts.
        EXPECT_EQ(test::cellOf(sheets, s, ("B" + row).constData()).value("value").toDouble(),
                  *rows[r].item->analysis.cpk.value);
        EXPECT_EQ(test::cellOf(sheets, s, ("F" + row).constData()).value("value").toInt(),
                  rows[r].item->analysis.charts.outOfControlPoints);
    }
}

TEST_F(CapabilityReport, JsonCarriesEveryFigureInFullPrecision)
{
    const QJsonObject doc = QJsonDocument::fromJson(CapabilityJson(ws.dataShow(), items, QStringLiteral("Cpk Failed"))).object();
    EXPECT_EQ(doc.value("verdict").toString(), QStringLiteral("Cpk Failed"));
    const QJsonArray grid = doc.value("grid").toArray();
    ASSERT_EQ(grid.size(), ws.dataShow().rows());
    for (int r = 0; r < ws.dataShow().rows(); ++r)
        for (int c = 0; c < ws.dataShow().cols(); ++c)
            ASSERT_EQ(grid[r].toArray()[c].toString(), ws.dataShow().textAt(r, c)) << r << "," << c;
    const QJsonArray list = doc.value("items").toArray();
    ASSERT_EQ(list.size(), qsizetype(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QJsonObject item = list[qsizetype(i)].toObject();
        EXPECT_EQ(item.value("item").toString(), items[i].itemName);
        const QJsonObject figures = item.value("figures").toObject();
        int compared = 0;
        for (const stats::NamedFigure& f : stats::figureList(items[i].analysis)) {
            const QJsonValue v = figures.value(QLatin1String(f.key));
            if (!f.figure.value) {
                EXPECT_TRUE(v.isNull()) << f.key;
                EXPECT_EQ(item.value("undefined").toObject().value(QLatin1String(f.key)).toString().toStdString(),
                          f.figure.undefinedReason);
                continue;
            }
            ASSERT_TRUE(v.isDouble()) << f.key;
            EXPECT_EQ(std::bit_cast<quint64>(v.toDouble()), std::bit_cast<quint64>(*f.figure.value)) << f.key;
            ++compared;
        }
        EXPECT_GT(compared, 30);
        EXPECT_EQ(item.value("signals").toArray().size(), qsizetype(items[i].analysis.charts.ruleSignals.size()));
        EXPECT_EQ(item.value("samples").toArray().size(), 30);
    }
}

TEST_F(CapabilityReport, CsvCarriesEveryFigureInFullPrecision)
{
    const QStringList lines = QString::fromUtf8(CapabilityCsv(ws.dataShow(), items)).split(QStringLiteral("\r\n"));
    const qsizetype figuresAt = lines.indexOf(QStringLiteral("# figures"));
    ASSERT_EQ(lines.indexOf(QStringLiteral("# grid")), 0);
    ASSERT_EQ(figuresAt, 1 + ws.dataShow().rows());
    const QStringList header = lines[figuresAt + 1].split(QLatin1Char(','));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QStringList fields = lines[figuresAt + 2 + qsizetype(i)].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), header.size());
        EXPECT_EQ(fields[0], items[i].itemName);
        for (const stats::NamedFigure& f : stats::figureList(items[i].analysis)) {
            const QString field = fields[header.indexOf(QLatin1String(f.key))];
            if (!f.figure.value) {
                EXPECT_TRUE(field.isEmpty()) << f.key;
                continue;
            }
            bool ok = false;
            EXPECT_EQ(std::bit_cast<quint64>(field.toDouble(&ok)), std::bit_cast<quint64>(*f.figure.value))
                << f.key << " " << field.toStdString();
            EXPECT_TRUE(ok);
        }
    }
    EXPECT_GE(lines.indexOf(QStringLiteral("# undefined")), figuresAt + 2 + qsizetype(items.size()));
}

}  // namespace
}  // namespace korvix
