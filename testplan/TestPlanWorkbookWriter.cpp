#include "testplan/TestPlanWorkbookWriter.h"

#include "app/InstalledFunction.h"

namespace korvix::testplan {

void setTestPlanWorkbookWriter(TestPlanWorkbookWriter writer)
{
    installedFunction<TestPlanWorkbookWriter>() = writer;
}

TestPlanWorkbookWriter testPlanWorkbookWriter()
{
    return installedFunction<TestPlanWorkbookWriter>();
}

}  // namespace korvix::testplan
