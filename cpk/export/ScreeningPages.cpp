#include "cpk/export/CapabilityReport.h"

#include "cpk/charts/StationScreening.h"
#include "cpk/export/ReportTable.h"

namespace korvix {
namespace {

// The screening table as the screening window shows it: the figures, then
// after a run over several stations whether they differ and the tests'
// p-values.
ReportTable screeningTable(const std::vector<ScreeningRow>& rows, const std::vector<ItemByStation>& stations)
{
    ReportTable table;
    table.captions = ScreeningCaptions();
    const int marks = int(table.captions.size()) - 1;
    const int differ = int(table.captions.size());
    if (!stations.empty())
        table.captions << StationScreeningCaptions();
    for (const ScreeningRow& row : rows) {
        QStringList texts = row.texts;
        if (!stations.empty()) {
            const ItemByStation* item = BreakdownOfColumn(stations, row.item->column);
            texts << (item ? StationScreeningTexts(*item)
                           : QStringList(StationScreeningCaptions().size(), QString()));
        }
        table.rows.push_back(texts);
    }
    table.leftAligned = [marks, differ](int c) { return c == 0 || c == marks || c == differ; };
    // A failing item's Cpk and Ppk in the grid's fail colours.
    table.failColours = [&rows](int r, int c, const QString&) { return rows[std::size_t(r)].failed && (c == 1 || c == 2); };
    return table;
}

// Each item's figures per station, with the marks that are set in the fail
// colours.
ReportTable stationsTable(const std::vector<ScreeningRow>& rows, const std::vector<ItemByStation>& stations)
{
    StationReportTable split = StationScreeningTable(rows, stations);
    ReportTable table;
    table.captions = split.captions;
    table.rows = std::move(split.rows);
    table.leftAligned = [](int c) { return c <= 1; };
    table.failColours = [firstMark = split.firstMark](int, int c, const QString& text) {
        return c >= firstMark && !text.isEmpty();
    };
    return table;
}

}  // namespace

void PaintScreeningPages(QPainter& painter, const QRect& page, const QString& title,
                         const std::vector<ScreeningRow>& rows, const std::function<void()>& newPage,
                         const std::vector<ItemByStation>& stations)
{
    PaintPagedReportTable(painter, page, QStringLiteral("%1: screening, worst first").arg(title),
                          screeningTable(rows, stations), QStringLiteral("No item has samples."), newPage);
    const ReportTable split = stationsTable(rows, stations);
    if (split.rows.empty())
        return;
    newPage();
    PaintPagedReportTable(painter, page, QStringLiteral("%1: screening per station").arg(title), split, QString(),
                          newPage);
}

}  // namespace korvix
