#include "testplan/TestPlanFiles.h"

#include "app/AtomicFile.h"
#include "app/Dialogs.h"
#include "app/EventPump.h"
#include "app/SaveFileName.h"
#include "testplan/TestPlanGrid.h"
#include "testplan/TestPlanWorkbookWriter.h"

#include <QFileInfo>
#include <QStringList>

#include <exception>

namespace korvix::testplan {
namespace {

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

bool WriteTestPlanText(const TestPlanState& stateNow, const QString& fileName)
{
    const TestPlanState state = stateNow;  // see WriteTestPlanWorkbook
    pumpEvents();
    try {
        GridModel grid = MakeTestPlanGrid();
        LayOutTestPlanGrid(state, grid);
        QByteArray text;
        for (int row = 0; row < grid.rows(); ++row) {
            QStringList cells;
            for (int col = 0; col < grid.cols(); ++col)
                cells << oneLine(grid.textAt(row, col));
            text += cells.join(QLatin1Char('\t')).toUtf8() + '\n';
        }
        QString error;
        if (!AtomicFile::write(fileName, text, &error))
            throw std::runtime_error(error.toStdString());
    } catch (const std::exception& e) {
        showMessage(QString::fromUtf8(e.what()), MessageIcon::None);
        return false;
    }
    pumpEvents();
    return true;
}

bool IsTextFormName(const QString& fileName)
{
    return hasSuffix(fileName, QStringLiteral(".txt"));
}

QString TestPlanFileName(const QString& chosen)
{
    return IsTextFormName(chosen) ? chosen : workbookFileName(chosen);
}

bool SaveTestPlanFile(const TestPlanState& state, const QString& fileName, Watcher watcher)
{
    if (IsTextFormName(fileName))
        return WriteTestPlanText(state, fileName);
    const TestPlanWorkbookWriter writeWorkbook = testPlanWorkbookWriter();
    if (!writeWorkbook) {
        showMessage(QStringLiteral("%1 cannot be written: this run writes no workbooks").arg(QFileInfo(fileName).fileName()),
                    MessageIcon::None);
        return false;
    }
    return writeWorkbook(state, fileName, watcher);
}

}  // namespace korvix::testplan
