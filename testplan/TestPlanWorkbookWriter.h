#pragma once

#include "app/Watcher.h"
#include "testplan/TestPlanState.h"

#include <QString>

namespace korvix::testplan {

// What a workbook save calls: WriteTestPlanWorkbook of TestPlanFiles.h, once
// installed. libxlsxwriter, with minizip and
// libcrypto below it, is loaded only by a run that writes a workbook: the
// program installs a writer that loads the module holding the real one on
// its first call. Without one the save fails, said through the dialog seam.
using TestPlanWorkbookWriter = bool (*)(const TestPlanState& state, const QString& fileName, Watcher watcher);
void setTestPlanWorkbookWriter(TestPlanWorkbookWriter writer);
TestPlanWorkbookWriter testPlanWorkbookWriter();

}  // namespace korvix::testplan
