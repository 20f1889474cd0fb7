#pragma once

#include "cpk/charts/ItemCapability.h"
#include "cpk/export/CpkWorkbook.h"
#include "cpk/workspace/CpkWorkspace.h"

#include <QString>

namespace korvix {

// Which writer a chosen name asks for, by its ending in any case: ".xlsx"
// and ".xls" the workbook, ".txt" the text dump, ".pdf" the report.
enum class CpkSaveForm { Workbook, Text, Pdf, None };
CpkSaveForm CpkSaveFormOf(const QString& fileName);

// The title of a report of the workspace's run: "Cpk of <program>", or "Cpk".
QString CpkReportTitle(CpkWorkspace& workspace);

// The capability analysis of every item of the workspace's result grid,
// judged by its Cpk limit box.
std::vector<ItemCapability> AnalyseWorkspaceItems(CpkWorkspace& workspace,
                                                  const stats::CapabilitySettings& settings = UserCapabilitySettings());

// The trend table as the workbook's sheet "Trend".
CpkTableSheet TrendSheet(const CpkTrend& trend);

// Writes the result grid under `chosen` in the form its ending asks for (a
// ".xls" name is written as ".xlsx", the content being Office Open XML).
// The workbook gets the screening table as a sheet of its own, a sheet
// "Stations" after a run over several stations (the figures per station),
// the sheet "Trend" when the grid is the last period of the workspace's
// trend, and the sheets of `moreSheets`; the PDF report the screening table
// (with the figures per station) as its first pages. Returns the name written; throws std::runtime_error with the
// reason (also for a name without a known ending). `formulas`: "Save Cpk as
// Value" unchecked.
QString SaveCpkResults(CpkWorkspace& workspace, const QString& chosen, bool formulas,
                       const std::vector<CpkTableSheet>& moreSheets = {});

// The Save button: asks for a name (the program's, in the documents folder
// or the folder of the last save) and writes it. Nothing without results;
// Cancel writes nothing. A name that changed (".xls") is told, and asked
// about first when a file of that name exists. A failure is shown in a
// plain box. Returns the name written, empty when nothing was.
QString SaveToFile(CpkWorkspace& workspace);

}  // namespace korvix
