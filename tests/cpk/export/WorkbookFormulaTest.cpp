/*
 * Checks that the formulas saved in a workbook give the numbers the grid shows, for each shape of
 * limits. One workspace runs a program per shape, and each run leaves a workbook and a copy of its
 * grid. LibreOffice then recalculates all the workbooks in one go and writes them as text, which
 * is compared with the grids row by row. The saved centre of the limits is checked separately,
 * from the workbook itself.
 */
#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "WorkbookReadBack.h"
#include "cpk/export/CpkSave.h"
#include "cpk/export/CpkWorkbook.h"
#include "cpk/export/CpkWorkbookWriter.h"
#include "cpk/grid/DateText.h"
#include "cpk/grid/NumberText.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace korvix {
namespace {

// One program of one item whose limits take one of the shapes the grid
// computes: the first item's formulas have to give the grid's numbers.
struct LimitShape {
    // Also names the workbook and keys the maps of grids and sheets, so it has to be unique among
    // the shapes.
    const char* program;
    const char* max;  // the Vo_Max and Vo_Min parameters' texts
    const char* min;
    double centre;    // of the samples
};

const LimitShape kShapes[] = {
    {"TWO", "5.5007", "4.5", 5.02},       // a centre with more than three decimals: 5.00035
    {"REV", "4.5", "5.5007", 5.02},       // the two limits stored the other way round
    {"USL", "5.5", "none", 5.02},         // only USL: the "*" beside it is text
    {"NUSL", "-5.5", "none", -5.02},      // a negative USL bounds the magnitude
    {"LSL", "none", "4.5", 5.02},
    {"NLSL", "none", "-4.5", -5.02},
};

constexpr int kSamples = 30;

double sample(double centre, int r)
{
    // Spreads the samples without randomness, so every run gives the same figures. The offsets go
    // from -0.1 (r = 0) to 0.1 + 0.0262 (r = 14), which is 4.92 to 5.1462 around 5.02, and repeat
    // after 15 records.
    return centre + ((r % 5) - 2) * 0.05 + (r % 3) * 0.0131;
}

// The workbooks' first sheets as comma-separated cells after LibreOffice
// loaded them with every formula recalculated (not the values stored with
// them), with full precision.
std::map<QString, QList<QStringList>> recalculatedSheets(const QStringList& workbooks, const QString& folder)
{
    // A profile inside the test's folder leaves the user's own LibreOffice settings unread and
    // unchanged.
    const QString profile = QDir(folder).filePath(QStringLiteral("profile"));
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
    EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)");
    // The settings must be on disk before LibreOffice starts. Without them it could keep the
    // values stored in the workbooks, and the grid would be compared with its own numbers.
    settings.close();
    const QString out = QDir(folder).filePath(QStringLiteral("csv"));
    QProcess office;
    // Merges the error output into the log, which is shown when an expected file can't be opened.
    office.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                          QStringLiteral("--convert-to"),
                          // UTF-8, cells with full precision rather than as shown
                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false"),
                          QStringLiteral("--outdir"), out};
    arguments += workbooks;
    office.start(QStringLiteral(KORVIX_SOFFICE), arguments);
    EXPECT_TRUE(office.waitForFinished(300000));
    const QString log = QString::fromUtf8(office.readAll());
    std::map<QString, QList<QStringList>> sheets;
    for (const QString& workbook : workbooks) {
        // LibreOffice names each output after its workbook, so TWO.xlsx becomes TWO.csv.
        const QString name = QFileInfo(workbook).completeBaseName();
        QFile csv(QDir(out).filePath(name + QStringLiteral(".csv")));
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << name.toStdString() << ": " << log.toStdString();
        // Quotes are dropped and the line is split at every comma, which suits cells that hold no
        // comma themselves. Line k of the file becomes row k, counted from 0 like the grid's rows.
        for (const QByteArray& line : csv.readAll().split('\n'))
            sheets[name].append(QString::fromUtf8(line).trimmed().remove(QLatin1Char('"')).split(QLatin1Char(',')));
    }
    return sheets;
}

TEST(CpkWorkbookFormulas, ASpreadsheetRecalculatesTheGridsCpkCaAndCpForEveryShapeOfLimits)
{
    // The instance is shared by the whole process, so settings left by an earlier test would
    // otherwise carry over into this one.
    ElectronicLoads::instance().resetToDefaults();
    test::CpkTestSystem system;
    QStringList programs;
    for (const LimitShape& shape : kShapes) {
        const QString program = QString::fromLatin1(shape.program);
        programs << program;
        // The limits are replaced before build() and cache(), so that the workspace finds them in
        // the data it reads.
        for (tsdb::ParameterRow& row : system.addProgram(program, 1, 1).parameters) {
            if (row.name == QLatin1String("Vo_Max"))
                row.value = QString::fromLatin1(shape.max);
            if (row.name == QLatin1String("Vo_Min"))
                row.value = QString::fromLatin1(shape.min);
        }
        system.addLog(program, QDate(2010, 1, 5), 1, test::itemColumns(1, 1), kSamples,
                      [&shape](int r, int) { return QVariant(sample(shape.centre, r)); });
    }
    system.build();
    system.cache(programs);

    test::ScriptedDialogs dialogs;
    setCpkWorkbookWriter(&ExportWorkbook);
    CpkValueControls controls;
    CpkWorkspace ws{controls};
    ws.OpenWorkspace();
    controls.fromDate = controls.toDate = DateText::format(QDate(2010, 1, 5));
    // As large as the log, so that the statistics cover every sample; the assertion on statCount
    // in the loop confirms it.
    controls.sampleSize = QString::number(kSamples);
    QTemporaryDir folder;
    QStringList workbooks;
    std::map<QString, GridModel> grids;
    for (const QString& program : programs) {
        controls.program = program;
        ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << program.toStdString();
        ASSERT_EQ(ws.state().statCount, kSamples);
        workbooks << SaveCpkResults(ws, folder.filePath(program + QStringLiteral(".xlsx")), true);
        // Keeps a copy, because the next program's run fills the same workspace again.
        grids.emplace(program, ws.dataShow());
    }
    const auto sheets = recalculatedSheets(workbooks, folder.path());

    const int g = ws.loads().loadCount;
    // Rows of the grid counted from 0; they follow the loads, so they shift with the load count g.
    const struct {
        const char* caption;
        int gridRow;
    } statistics[] = {{"Cpk", g + 3}, {"Ca", g + 4}, {"Cp", g + 5}, {"Sigma", g + 6}, {"Avg", g + 9}};
    for (const QString& program : programs) {
        const GridModel& grid = grids.at(program);
        const QList<QStringList>& sheet = sheets.at(program);
        for (const auto& statistic : statistics) {
            SCOPED_TRACE(program.toStdString() + " " + statistic.caption);
            ASSERT_GT(sheet.size(), statistic.gridRow);
            ASSERT_GT(sheet[statistic.gridRow].size(), 1);
            const QString recalculated = sheet[statistic.gridRow][1];
            // A formula that fails to calculate leaves an error text in its cell and is caught
            // here, before the conversion.
            ASSERT_TRUE(NumberText::isNumber(recalculated)) << recalculated.toStdString();
            const double value = NumberText::toNumber(recalculated);
            const double shown = grid.numberAt(statistic.gridRow, 1);
            // The tolerance is relative for figures above 1 and absolute below: 5.02e-9 for 5.02,
            // but 1e-9 for 0.5.
            EXPECT_NEAR(value, shown, 1e-9 * std::max(1.0, std::fabs(shown)));
            EXPECT_EQ(NumberText::fixed3(value).toStdString(), grid.textAt(statistic.gridRow, 1).toStdString());
        }
    }

    // The centre is stored whole and shown as the grid shows it.
    const QByteArray slCell = "B" + QByteArray::number(g + 11);
    const QJsonObject centre = test::cellOf(test::readWorkbook(workbooks[0]), 0, slCell.constData());
    EXPECT_DOUBLE_EQ(centre.value(QStringLiteral("value")).toDouble(), (5.5007 + 4.5) / 2);
    EXPECT_EQ(centre.value(QStringLiteral("format")).toString().toStdString(), "0.000");
    EXPECT_EQ(grids.at(programs[0]).textAt(g + 10, 1).toStdString(), "5.000");
}

}  // namespace
}  // namespace korvix
