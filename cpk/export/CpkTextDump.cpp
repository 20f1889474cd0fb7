/*
 * Builds the whole text in memory, then hands it to the atomic file write in one piece.
 */
#include "cpk/export/CpkTextDump.h"

#include "app/AtomicFile.h"
#include "app/EventPump.h"

namespace korvix {

QByteArray CpkTextDump(const GridModel& grid)
{
    QString text;
    for (int r = 0; r < grid.rows(); ++r) {
        for (int c = 0; c < grid.cols(); ++c)
            text += grid.textAt(r, c) + QLatin1Char(',');
        text += QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

bool ExportText(const GridModel& grid, const QString& fileName, QString* error)
{
    const QByteArray text = CpkTextDump(grid);
    // The text is complete by now, so edits processed here cannot reach the file.
    pumpEvents();
    return AtomicFile::write(fileName, text, error);
}

}  // namespace korvix
