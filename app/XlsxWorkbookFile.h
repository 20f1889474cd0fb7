#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include <xlsxwriter.h>

namespace korvix {

// A libxlsxwriter workbook saved so that a failure anywhere is told and an
// existing file keeps its bytes.
//
// libxlsxwriter writes every part to a temporary file and packs them into
// the zip without checking those writes: on a full disk it packs empty or
// cut parts and reports success. So its temporary files go to a private
// folder beside the target (not the shared temporary folder), the finished
// zip is read back and every part checked, and only a complete workbook is
// handed to the checked atomic write. A failure names the system's reason
// when one can be found ("No space left on device", "File too large").

// Fills the open workbook; throws std::runtime_error with the reason.
using WorkbookFiller = std::function<void(lxw_workbook* workbook)>;

bool WriteXlsxWorkbook(const QString& target, const WorkbookFiller& fill, QString* errorText = nullptr);

// Throws std::runtime_error unless `error` is LXW_NO_ERROR.
void checkXlsx(lxw_error error);

// Empty when `zip` is a whole Office Open XML package: a readable central
// directory, every part inflating to its recorded size and checksum, every
// XML part a complete document; else what is wrong, naming the part.
QString XlsxPackageProblem(const QByteArray& zip);

}  // namespace korvix
