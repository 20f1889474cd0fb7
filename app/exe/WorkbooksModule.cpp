// The workbooks module: the Cpk result's and the test plan's workbooks, the
// only users of libxlsxwriter, loaded on a workbook's first save
// (ModuleLoaders.h).
#include "cpk/export/CpkWorkbook.h"
#include "cpk/export/CpkWorkbookWriter.h"
#include "testplan/TestPlanFiles.h"
#include "testplan/TestPlanWorkbookWriter.h"

// The seams are the commands module's: this file's own calls of them are
// what keeps that module on the link line (--as-needed drops a library no
// object before it calls), so that every part of the core below the
// workbooks is taken from it, never linked in a second time.
extern "C" void korvix_install_module()
{
    korvix::setCpkWorkbookWriter(&korvix::ExportWorkbook);
    korvix::testplan::setTestPlanWorkbookWriter(&korvix::testplan::WriteTestPlanWorkbook);
}
