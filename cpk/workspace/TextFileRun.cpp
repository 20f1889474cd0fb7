#include "cpk/workspace/TextFileRun.h"

#include "app/Dialogs.h"
#include "app/EventPump.h"
#include "cpk/run/Capability.h"
#include "cpk/run/CpkTextFile.h"
#include "cpk/run/SpecLimits.h"
#include "cpk/grid/NumberText.h"

#include <QFileInfo>

#include <stdexcept>

namespace korvix {
namespace {

constexpr int kSeriesMembers = 10;
constexpr int kInitialColumns = 50;

bool isFile(const QString& name)
{
    return QFileInfo(name).isFile();
}

// Stores the fields of `lines` into `grid` from row 1 and from column
// offset + 1: a line takes a row when it stored at least one field; the
// last field of a line only when it is not empty. Returns the column of the
// last field stored, `offset` when none.
int storeFields(CpkWorkspace& ws, const QStringList& lines, const QString& fileName, int offset)
{
    GridModel& grid = ws.dataInput();
    int row = 1;
    int lastColumn = offset;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(','));
        bool stored = false;
        for (qsizetype f = 0; f < fields.size(); ++f) {
            const QString text = fields[f].trimmed();
            if (f == fields.size() - 1 && text.isEmpty())
                continue;
            if (row >= grid.rows())
                throw std::runtime_error(QStringLiteral("%1 has more lines than the chosen file")
                                             .arg(fileName).toStdString());
            const int col = offset + int(f) + 1;
            if (col >= grid.cols())
                grid.setCols(col + kInitialColumns);
            grid.setTextAt(row, col, text);
            lastColumn = col;
            stored = true;
        }
        if (stored)
            ++row;
        pumpEvents();
    }
    return lastColumn;
}

}  // namespace

CpkWorkspace::RunOutcome RunCpkFromTextFile(CpkWorkspace& ws)
{
    using RunOutcome = CpkWorkspace::RunOutcome;
    CpkControls& controls = ws.controls();
    CpkWindowState& s = ws.state();
    GridModel& input = ws.dataInput();
    GridModel& grid = ws.dataShow();

    const QString chosen = controls.textFileName().trimmed();
    if (chosen.isEmpty() || !isFile(chosen)) {
        showMessage(chosen.isEmpty() ? QStringLiteral("Choose the Cpk text file first")
                                     : QStringLiteral("Cannot find the file %1").arg(chosen),
                    MessageIcon::Error);
        return RunOutcome::NotStarted;
    }
    struct ProgressEnd {
        CpkControls& controls;
        ~ProgressEnd() { controls.setProgress(0, 0); }
    } progressEnd{controls};

    RunOutcome outcome = RunOutcome::Completed;
    try {
        const QStringList chosenLines = CpkTextFile::readLines(chosen);
        const int lineCount = int(chosenLines.size());
        input.clear();
        input.setRows(lineCount + 1);
        input.setCols(kInitialColumns);

        // The series base is the name without its last five characters
        // ("cpk1.txt" -> "cpk"), as the stations number their files.
        const QString base = chosen.left(chosen.size() - 5);
        const auto member = [&](int i) { return base + QString::number(i) + QStringLiteral(".txt"); };
        int members = 1;
        if (controls.readTextFileSeries()) {
            members = 0;
            for (int i = 1; i <= kSeriesMembers; ++i)
                members += isFile(member(i)) ? 1 : 0;
        }

        ws.LoadParameterCache();
        int offset = 0;
        for (int i = 1; i <= kSeriesMembers; ++i) {
            const QString file = members == 1 ? chosen : member(i);
            controls.setInformation(QStringLiteral("Reading data from ") + file);
            ws.reportLoading(i - 1, members == 1 ? 1 : kSeriesMembers);
            if (isFile(file)) {
                const QStringList lines = file == chosen ? chosenLines : CpkTextFile::readLines(file);
                offset = storeFields(ws, lines, file, offset);
                input.setCols(std::max(input.cols(), offset + 10));
            }
            if (members == 1)
                break;
        }

        const int sampleSize = ws.sampleSizeBox();
        const int sampleCount = sampleSize < lineCount - 3 ? sampleSize : lineCount - 3;

        ws.LayOutResultGrid();
        s.resultColumn = 0;
        grid.setCols(offset + 1);
        ws.colourItemColumns();
        controls.setInformation(QStringLiteral("Cpk OK"));

        if (lineCount < 2 || !input.textAt(lineCount - 1, 1).contains(QLatin1String("Max"))) {
            showMessage(QStringLiteral("No spec. in the data"), MessageIcon::Warning);
            return RunOutcome::NoData;
        }
        s.sampleCount = sampleCount;
        for (int c = 2; c <= offset; ++c) {
            ws.reportComputing(c - 2, offset - 1);
            if (ws.confirmStop()) {
                outcome = RunOutcome::Stopped;
                break;
            }
            const QString itemName = input.textAt(1, c);
            s.upperLimit = SpecLimits::limitText(input.textAt(lineCount - 1, c));
            s.lowerLimit = SpecLimits::limitText(input.textAt(lineCount, c));
            if (SpecLimits::bothMissing(s.upperLimit, s.lowerLimit)) {
                pumpEvents();
                continue;
            }
            s.specCenter = SpecLimits::centreText(s.upperLimit, s.lowerLimit);
            if (sampleCount < 1)
                throw std::runtime_error("The file holds no sample lines");
            s.statCount = sampleCount;
            for (int j = 2; j <= sampleCount + 1; ++j)
                s.setSample(j - 1, NumberText::toNumber(input.textAt(j, c)));
            ScanSamples(s);
            ComputeCapability(s);
            if (s.sigma > 1e-7) {
                ++s.resultColumn;
                ws.writeResultColumn(itemName, ws.GetStepConditions(itemName));
            }
            pumpEvents();
        }

        const int L = s.lastHeaderRow;
        const bool redraw = grid.redraw();
        grid.setRedraw(false);
        for (int j = 1; j <= sampleCount; ++j)
            grid.setTextAt(L + j, 0, input.textAt(j + 1, 1));
        grid.setCols(s.resultColumn + 1);
        grid.setRows(L + std::max(sampleCount, 0) + 1);
        grid.setRedraw(redraw);
    } catch (const std::exception& e) {
        grid.setRedraw(true);
        showMessage(QString::fromUtf8(e.what()), MessageIcon::Error);
        return RunOutcome::Faulted;
    }
    return outcome;
}

}  // namespace korvix
