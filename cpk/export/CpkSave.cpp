/*
 * Turns a chosen file name into a saved result grid. SaveToFile asks for the name and settles
 * whether a file may be replaced; SaveCpkResults picks the form by the ending, gathers what that
 * form needs from the workspace and calls its writer. The workbook and PDF writers are looked up
 * at run time and may be absent. Failures leave SaveCpkResults as exceptions, which SaveToFile
 * turns into a message box and an empty result.
 */
#include "cpk/export/CpkSave.h"

#include "app/Dialogs.h"
#include "app/ReplaceQuestion.h"
#include "app/SaveFileName.h"
#include "cpk/export/PdfReportWriter.h"
#include "cpk/export/CpkTextDump.h"
#include "cpk/export/CpkWorkbookWriter.h"
#include "cpk/charts/ReportChartPages.h"

#include <QFileInfo>

#include <stdexcept>

namespace korvix {

CpkSaveForm CpkSaveFormOf(const QString& fileName)
{
    if (hasSuffix(fileName, QStringLiteral(".xlsx")) || hasSuffix(fileName, QStringLiteral(".xls")))
        return CpkSaveForm::Workbook;
    if (hasSuffix(fileName, QStringLiteral(".txt")))
        return CpkSaveForm::Text;
    if (hasSuffix(fileName, QStringLiteral(".pdf")))
        return CpkSaveForm::Pdf;
    return CpkSaveForm::None;
}

QString CpkReportTitle(CpkWorkspace& ws)
{
    const QString program = ws.controls().programText().trimmed();
    return program.isEmpty() ? QStringLiteral("Cpk") : QStringLiteral("Cpk of %1").arg(program);
}

// Reads the grid and the limit box anew at each call, so the result reflects their contents at
// that moment.
std::vector<ItemCapability> AnalyseWorkspaceItems(CpkWorkspace& ws, const stats::CapabilitySettings& settings)
{
    return AnalyseResultGrid(ws.dataShow(), ws.state().lastHeaderRow, CpkLimitOf(ws.controls().cpkLimitText()),
                             settings);
}

CpkTableSheet TrendSheet(const CpkTrend& trend)
{
    return {QStringLiteral("Trend"), TrendTable(trend)};
}

QString SaveCpkResults(CpkWorkspace& ws, const QString& chosen, bool formulas,
                       const std::vector<CpkTableSheet>& moreSheets)
{
    QString error;
    bool written = false;
    QString fileName = chosen;
    // A case that cannot write leaves `written` false and the reason in `error`, which the check
    // after the switch throws. A new case has to follow the same rule.
    switch (CpkSaveFormOf(chosen)) {
    case CpkSaveForm::Workbook: {
        // Only this form can change the name: "run.xls" is written as "run.xlsx", and the caller
        // learns of it from the return value.
        fileName = workbookFileName(chosen);
        CpkWorkbookLayout layout;
        layout.loadCount = ws.loads().loadCount;
        layout.statCount = ws.state().statCount;
        layout.formulas = formulas;
        if (!ws.stationBreakdown().empty())
            layout.tableSheets.push_back({QStringLiteral("Stations"), StationBreakdownTable(ws.stationBreakdown())});
        if (ws.trend())
            layout.tableSheets.push_back(TrendSheet(*ws.trend()));
        // Stations and Trend come first where the run has them, so the caller's sheets take the
        // places after them.
        layout.tableSheets.insert(layout.tableSheets.end(), moreSheets.begin(), moreSheets.end());
        const CpkWorkbookWriter exportWorkbook = cpkWorkbookWriter();
        if (!exportWorkbook) {
            error = QStringLiteral("%1 cannot be written: this run writes no workbooks").arg(QFileInfo(chosen).fileName());
            break;
        }
        const std::vector<ItemCapability> items = AnalyseWorkspaceItems(ws);
        written = exportWorkbook(ws.dataShow(), layout, fileName, &error, ScreeningRows(items), ws.stationBreakdown());
        break;
    }
    case CpkSaveForm::Text:
        written = ExportText(ws.dataShow(), fileName, &error);
        break;
    case CpkSaveForm::Pdf: {
        const PdfReportWriter& exportPdf = pdfReportWriter();
        if (!exportPdf) {
            error = QStringLiteral("%1 cannot be written: this run draws no reports").arg(QFileInfo(chosen).fileName());
            break;
        }
        const std::vector<ItemCapability> items = AnalyseWorkspaceItems(ws);
        written = exportPdf(ws.dataShow(), CpkReportTitle(ws), fileName, &error,
                            FailingItemCharts(ws.dataShow(), ws.state().lastHeaderRow), ScreeningRows(items),
                            ws.stationBreakdown());
        break;
    }
    case CpkSaveForm::None:
        error = QStringLiteral("%1 names no form to save: choose a name ending in .xlsx, .txt or .pdf")
                    .arg(QFileInfo(chosen).fileName());
        break;
    }
    if (!written)
        throw std::runtime_error(error.toStdString());
    return fileName;
}

QString SaveToFile(CpkWorkspace& ws)
{
    // A result column of 0 or less means there is nothing to save, and no dialog opens.
    if (ws.state().resultColumn <= 0)
        return QString();
    FileDialogRequest request;
    request.title = QStringLiteral("Save");
    request.filter = QStringLiteral("Excel Files(*.xlsx *.XLSX *.xls *.XLS);;Text Files(*.txt *.TXT);;PDF Files(*.pdf *.PDF)");
    request.initialPath = suggestedFileName(ws.controls().programText().trimmed(), QStringLiteral(".xlsx"));
    const auto chosen = dialogs().saveFile(request);
    if (!chosen || chosen->isEmpty())
        return QString();
    // The dialog returns the name as chosen, but a workbook may go to another one: for "run.xls"
    // the question concerns "run.xlsx". Text and PDF keep the chosen name and skip this step.
    if (CpkSaveFormOf(*chosen) == CpkSaveForm::Workbook && !mayReplace(*chosen, workbookFileName(*chosen)))
        return QString();
    try {
        // The check box asks for values, the parameter for formulas, hence the negation.
        const QString written = SaveCpkResults(ws, *chosen, !ws.controls().saveCpkAsValue());
        if (written != *chosen)
            showMessage(QStringLiteral("The workbook was saved as %1").arg(written), MessageIcon::Information);
        return written;
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), MessageIcon::None);
    }
    return QString();
}

}  // namespace korvix
