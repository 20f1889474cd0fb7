#include "cpk/workspace/TextFileRun.h"

#include "app/Dialogs.h"
#include "app/EventPump.h"
#include "cpk/run/Capability.h"
#include "cpk/run/CpkTextFile.h"
#include "cpk/run/LimitLookup.h"
#include "cpk/run/SpecLimits.h"
#include "cpk/grid/NumberText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <set>
#include <stdexcept>
#include <vector>

namespace korvix {
namespace {

constexpr int kSeriesMembers = 10;
constexpr int kInitialColumns = 50;

bool isFile(const QString& name)
{
    return QFileInfo(name).isFile();
}

// The members of a series, base + i + ".txt" beside the chosen file, found
// with their names' case ignored: stations write "S1.TXT" as readily as
// "s1.txt", and a folder copied from them keeps it.
class SeriesFolder {
public:
    explicit SeriesFolder(const QString& chosen)
    {
        const QFileInfo info(chosen);
        m_folder = info.dir();
        // The base is the name without its last five characters
        // ("cpk1.txt" -> "cpk"), as the stations number their files.
        const QString name = info.fileName();
        m_base = name.left(std::max<qsizetype>(0, name.size() - 5));
        for (const QString& entry : m_folder.entryList(QDir::Files, QDir::Name))
            m_byFoldedName.insert(entry.toCaseFolded(), entry);  // the first spelling in order wins
    }
    // The member's path; empty when there is none.
    QString member(int i) const
    {
        const QString wanted = (m_base + QString::number(i) + QStringLiteral(".txt")).toCaseFolded();
        const auto found = m_byFoldedName.constFind(wanted);
        return found == m_byFoldedName.cend() ? QString() : m_folder.filePath(*found);
    }

private:
    QDir m_folder;
    QString m_base;
    QMultiHash<QString, QString> m_byFoldedName;
};

// Where DataInput's columns came from, to name a bad value's file, line and
// item.
struct StoredFile {
    QString fileName;
    int firstColumn = 0, lastColumn = 0;
    std::vector<int> lineOfRow;  // [row] = the file's line number (from 1)
};

// Stores the fields of `lines` into `grid` from row 1 and from column
// offset + 1: a line takes a row when it stored at least one field; the
// last field of a line only when it is not empty. `stored.lastColumn` is
// the column of the last field stored, `offset` when none.
StoredFile storeFields(CpkWorkspace& ws, const QStringList& lines, const QString& fileName, int offset)
{
    GridModel& grid = ws.dataInput();
    StoredFile stored{fileName, offset + 1, offset, {0}};
    int row = 1;
    int& lastColumn = stored.lastColumn;
    int lineNumber = 0;
    for (const QString& line : lines) {
        ++lineNumber;
        const QStringList fields = line.split(QLatin1Char(','));
        bool storedAny = false;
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
            storedAny = true;
        }
        if (storedAny) {
            stored.lineOfRow.push_back(lineNumber);
            ++row;
        }
        pumpEvents();
    }
    return stored;
}

// The sample of DataInput's (row, col) as a number; a text that is none
// ends the run naming its file, line and item.
double sampleAt(const GridModel& input, const std::vector<StoredFile>& files, int row, int col)
{
    const QString text = input.textAt(row, col);
    if (NumberText::isNumber(text))
        return NumberText::toNumber(text);
    for (const StoredFile& file : files) {
        if (col < file.firstColumn || col > file.lastColumn)
            continue;
        const int line = row < int(file.lineOfRow.size()) ? file.lineOfRow[std::size_t(row)] : row;
        throw std::invalid_argument(QStringLiteral("Type mismatch: %1, line %2, item %3: \"%4\" is not a number")
                                        .arg(file.fileName)
                                        .arg(line)
                                        .arg(input.textAt(1, col), text)
                                        .toStdString());
    }
    return NumberText::toNumber(text);
}

// The steps the item names of DataInput's line 1 (columns 2 .. lastColumn) tell.
std::set<int> stepsNamed(const GridModel& input, int lastColumn)
{
    std::set<int> steps;
    for (int c = 2; c <= lastColumn; ++c) {
        const ItemName name = ItemName::split(input.textAt(1, c));
        if (name.namesStep())
            steps.insert(name.stepIndex);
    }
    return steps;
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
        const QString text = chosen.isEmpty() ? QStringLiteral("Choose the Cpk text file first")
                                              : QStringLiteral("Cannot find the file %1").arg(chosen);
        controls.setInformation(text);
        showMessage(text, MessageIcon::Error);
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

        const SeriesFolder series(chosen);
        int members = 1;
        if (controls.readTextFileSeries()) {
            members = 0;
            for (int i = 1; i <= kSeriesMembers; ++i)
                members += series.member(i).isEmpty() ? 0 : 1;
        }

        // The files are read, and the boxes checked, before the program's
        // loads change the layout: a run that fails on them leaves the grid
        // as it matches its layout.
        int offset = 0;
        std::vector<StoredFile> files;
        for (int i = 1; i <= kSeriesMembers; ++i) {
            const QString file = members == 1 ? chosen : series.member(i);
            controls.setInformation(QStringLiteral("Reading data from ") + (file.isEmpty() ? chosen : file));
            ws.reportLoading(i - 1, members == 1 ? 1 : kSeriesMembers);
            if (!file.isEmpty() && isFile(file)) {
                const QStringList lines = QFileInfo(file) == QFileInfo(chosen) ? chosenLines : CpkTextFile::readLines(file);
                files.push_back(storeFields(ws, lines, file, offset));
                offset = files.back().lastColumn;
                input.setCols(std::max(input.cols(), offset + 10));
            }
            if (members == 1)
                break;
        }

        const int sampleSize = ws.sampleSizeBox();
        const int sampleCount = sampleSize < lineCount - 3 ? sampleSize : lineCount - 3;
        ws.cpkLimit();

        // Without a program there are no conditions to look up, and nothing
        // of the QA database is needed; the limits are the file's.
        if (controls.programText().trimmed().size() >= 2)
            ws.LoadConditionsOfSteps(stepsNamed(input, offset));
        ws.LayOutResultGrid();
        grid.setCols(offset + 1);
        ws.colourItemColumns();
        controls.setInformation(QStringLiteral("Cpk OK"));

        if (lineCount < 2 || !input.textAt(lineCount - 1, 1).contains(QLatin1String("Max"))) {
            const QString text = QStringLiteral("No spec. in the data");
            controls.setInformation(text);
            showMessage(text, MessageIcon::Warning);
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
                s.setSample(j - 1, sampleAt(input, files, j, c));
            ScanSamples(s);
            ComputeCapability(s);
            RequireFiniteStatistics(s, itemName);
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
        const QString text = QString::fromUtf8(e.what());
        controls.setInformation(text);
        showMessage(text, MessageIcon::Error);
        return RunOutcome::Faulted;
    }
    ws.showVerdict(QStringLiteral("No column of %1 has limits and a spread").arg(chosen));
    return outcome;
}

}  // namespace korvix
