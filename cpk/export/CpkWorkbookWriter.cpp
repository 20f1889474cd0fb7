#include "cpk/export/CpkWorkbookWriter.h"

#include "app/InstalledFunction.h"

namespace korvix {

void setCpkWorkbookWriter(CpkWorkbookWriter writer)
{
    installedFunction<CpkWorkbookWriter>() = writer;
}

CpkWorkbookWriter cpkWorkbookWriter()
{
    return installedFunction<CpkWorkbookWriter>();
}

}  // namespace korvix
