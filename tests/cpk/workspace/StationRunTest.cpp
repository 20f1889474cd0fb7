/*
 * Runs the Cpk calculation over daily log tables read from several stations, and its trend by
 * weeks or months, on a test system built for the purpose. addLog() collects the tables, open()
 * writes them and fills the controls, and OnRunClicked() or RunCpkTrend() reads them into the
 * workspace. Choosing this computer twice stands for two stations, so a run over both can be
 * compared with a run over one folder that holds each record twice. The trend is compared with a
 * Python script that gets the same numbers as JSON.
 */
#include "CpkTestSystem.h"
#include "GridDifference.h"
#include "ScriptedDialogs.h"
#include "app/Settings.h"
#include "cpk/grid/DateText.h"
#include "cpk/grid/NumberText.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "cpk/workspace/TrendRun.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace korvix {
namespace {

using test::CpkTestSystem;

const QDate kDay1(2010, 1, 5);
const QDate kDay2(2010, 1, 6);
const QDate kDay5(2010, 1, 9);

// The parameter is the sample size in the runs of StationRun and the kind of period in Trend.
// TEST_F tests share the fixture without a parameter, so they must not call
// expectEachDayDoubled(), which reads it.
class StationRun : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ElectronicLoads::instance().resetToDefaults();
        system.addProgram(QStringLiteral("PS"), 1, 2);
    }
    // Logs have to be added before this call: build() writes what the description holds at that
    // moment, and the workspace is opened on the result.
    void open(const QDate& from, const QDate& to)
    {
        system.build();
        system.cache({QStringLiteral("PS")});
        ws.OpenWorkspace();
        controls.program = QStringLiteral("PS");
        controls.fromDate = DateText::format(from);
        controls.toDate = DateText::format(to);
    }
    // The home's logs replaced by `logs`.
    void rebuildLogs(const std::vector<tsdb::LogTableDescription>& logs)
    {
        // Removing the folder first leaves no file of the earlier build behind, which matters
        // after a test has renamed some: the old and new spelling would both be there.
        ASSERT_TRUE(QDir(system.home() + QStringLiteral("/Database")).removeRecursively());
        system.description.logs = logs;
        system.build();
    }
    // Values that tell where they came from.
    static std::function<QVariant(int, int)> tagged(int day)
    {
        // Items centre on 5 and 10 and each day adds 0.01. As 7 and 11 share no factor, 11 records
        // in a row take 11 different offsets from -0.015 to 0.015; the first record of day 1 is 5
        // + 0.01 - 0.015 = 4.995.
        return [day](int r, int c) { return QVariant(5.0 * (c + 1) + day * 0.01 + ((r * 7) % 11 - 5) * 0.003); };
    }

    void expectEachDayDoubled(const std::function<void()>& respell);

    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    CpkValueControls controls;
    CpkWorkspace ws{controls};
};

// Each day's table read once per station, the stations in the order
// chosen: the grid of a folder whose daily tables hold each record twice.
// `respell` renames files of the folder after each build.
void StationRun::expectEachDayDoubled(const std::function<void()>& respell)
{
    open(kDay1, kDay5);
    respell();
    controls.sampleSize = QString::number(GetParam());
    controls.chosenStations = {CpkWorkspace::kLocalhost, CpkWorkspace::kLocalhost};
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    ASSERT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ws.runStations(), controls.chosenStations);
    const GridModel combined = ws.dataShow();
    const int samples = ws.state().sampleCount;
    ASSERT_EQ(ws.stationBreakdown().size(), std::size_t(ws.state().resultColumn));
    for (const ItemByStation& item : ws.stationBreakdown()) {
        ASSERT_EQ(item.stations.size(), 2u);
        // The sample size limits the stations together, so their counts add up to the item's
        // count.
        EXPECT_EQ(item.stations[0].n + item.stations[1].n, item.n) << item.item.toStdString();
    }

    std::vector<tsdb::LogTableDescription> doubled = system.description.logs;
    for (tsdb::LogTableDescription& log : doubled) {
        // Copied first, as inserting a vector's own range into itself may move the storage the
        // iterators point into. The day's records then follow a second time as a block, the order
        // in which two stations are read for one day.
        const auto rows = log.rows;
        log.rows.insert(log.rows.end(), rows.begin(), rows.end());
    }
    rebuildLogs(doubled);
    // The new build used the usual names again, so the renaming has to be repeated.
    respell();
    controls.chosenStations.clear();
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    EXPECT_TRUE(ws.runStations().isEmpty());
    EXPECT_TRUE(ws.stationBreakdown().empty());
    EXPECT_EQ(ws.state().sampleCount, samples);
    EXPECT_EQ(test::firstDifference(combined, ws.dataShow()), "");
}

// An edit of a sample changes the figures of the station its record came
// from, and of that item only.
TEST_F(StationRun, AnEditedSampleChangesItsStationsFigures)
{
    system.addLog(QStringLiteral("PS"), kDay1, 1, test::itemColumns(1, 2), 10, tagged(1));
    open(kDay1, kDay1);
    controls.chosenStations = {CpkWorkspace::kLocalhost, CpkWorkspace::kLocalhost};
    ASSERT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::Completed) << controls.info.toStdString();
    const std::vector<ItemByStation> before = ws.stationBreakdown();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[0].stations.size(), 2u);
    // The first sample is the first station's first record.
    const int L = ws.state().lastHeaderRow;
    const int column = before[0].resultColumn;
    ws.BeginCellEdit(L + 1, column);
    ws.dataShow().setTextAt(L + 1, column, NumberText::plain(ws.dataShow().numberAt(L + 1, column) + 0.05));
    ws.EndCellEdit(true);

    const std::vector<ItemByStation>& after = ws.stationBreakdown();
    ASSERT_EQ(after.size(), 2u);
    const StationFigures& edited = after[0].stations[0];
    const StationFigures& other = after[0].stations[1];
    EXPECT_EQ(edited.n, before[0].stations[0].n);
    // A shift of 0.05 in one of n samples moves their mean by 0.05 / n, which is 0.005 for 10
    // records.
    EXPECT_NEAR(edited.mean, before[0].stations[0].mean + 0.05 / edited.n, 1e-9);
    // The other station's samples as the grid holds them: the same numbers
    // to within their text's rounding.
    EXPECT_NEAR(other.mean, before[0].stations[1].mean, 1e-12);
    EXPECT_NEAR(other.sigma, before[0].stations[1].sigma, 1e-12);
    EXPECT_EQ(after[0].mean, ws.state().sampleMean) << "the grid's figures of all samples";
    // Equal stations have no variance between them and a p value of 1; a shift in the mean of one
    // of them brings it down.
    EXPECT_LT(after[0].tests.anova.pValue, before[0].tests.anova.pValue) << "the stations agreed: one log read twice";
    // Exact equality, unlike the tolerance above: the figures of an item that was not edited may
    // not change at all.
    EXPECT_EQ(after[1].mean, before[1].mean) << "the other item";
    EXPECT_EQ(after[1].stations[0].mean, before[1].stations[0].mean);
}

TEST_P(StationRun, ThisComputerChosenTwiceGivesTheGridOfEachDayDoubled)
{
    // Together 22 records, or 44 read twice, fit in a sample size of 50. With 15, the first
    // reading of day 1 gives 10 and the second the last 5.
    system.addLog(QStringLiteral("PS"), kDay1, 1, test::itemColumns(1, 2), 10, tagged(1));
    system.addLog(QStringLiteral("PS"), kDay2, 1, test::itemColumns(1, 2), 12, tagged(2));
    expectEachDayDoubled([] {});
}

// A station's files are looked for at the spelling of the day before
// first: a day missing, a file in the other suffix's case and one whose
// whole name is in another case are found as the one folder's run finds them.
TEST_P(StationRun, FilesInOtherSpellingsAndMissingDaysAreReadAsFromOneFolder)
{
    const QDate days[] = {kDay1, kDay2.addDays(1), kDay2.addDays(2), kDay5};
    // Tables of 4, 5, 6 and 7 records, 44 when doubled. A sample size of 15 takes 4 + 4 + 5 = 13
    // and then 2 of the second reading of 7 January.
    for (int d = 0; d < 4; ++d)
        system.addLog(QStringLiteral("PS"), days[d], 1, test::itemColumns(1, 2), 4 + d, tagged(d + 1));
    const QString logs = tsdb::LogFolder(system.home());
    expectEachDayDoubled([&] {
        ASSERT_TRUE(QFile::rename(logs + QStringLiteral("PS_20100107_1.db"), logs + QStringLiteral("PS_20100107_1.DB")));
        // The 9th keeps the usual spelling, so it must still be found after a day whose name was
        // all in lower case.
        ASSERT_TRUE(QFile::rename(logs + QStringLiteral("PS_20100108_1.db"), logs + QStringLiteral("ps_20100108_1.db")));
    });
}

// 50: every record; 15: the limit falls inside the second reading of the first day.
INSTANTIATE_TEST_SUITE_P(SampleSizes, StationRun, testing::Values(50, 15));

// Stop works as in a run of one station: the question, and Yes ends the
// run with the grid as it was.
TEST_F(StationRun, StopWhileTheStationsAreReadAsksAndEndsTheRun)
{
    system.addLog(QStringLiteral("PS"), kDay1, 1, test::itemColumns(1, 2), 10, tagged(1));
    open(kDay1, kDay1);
    // Asks for the stop from inside the run, at the moment the label announces the reading. Until
    // ws is set, the struct behaves as plain controls, so opening the workspace triggers nothing.
    struct StopWhenReading : CpkValueControls {
        CpkWorkspace* ws = nullptr;
        void setInformation(const QString& text) override
        {
            CpkValueControls::setInformation(text);
            if (ws && text.startsWith(QStringLiteral("Reading data from")))
                ws->RequestStop();
        }
    } stopping;
    stopping.program = controls.program;
    stopping.fromDate = stopping.toDate = controls.fromDate;
    stopping.chosenStations = {CpkWorkspace::kLocalhost, CpkWorkspace::kLocalhost};
    CpkWorkspace stopped{stopping};
    stopped.OpenWorkspace();
    stopping.ws = &stopped;
    dialogs.answers.push_back(MessageAnswer::Yes);
    EXPECT_EQ(stopped.OnRunClicked(), CpkWorkspace::RunOutcome::Stopped) << stopping.info.toStdString();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Are you sure to stop calc."));
    EXPECT_EQ(stopped.state().resultColumn, 0);
    EXPECT_TRUE(stopped.isIdle());
}

TEST(StationReaders, SettingBoundsTheWorkersByDefaultTheStationsUpToEight)
{
    test::ScopedTestRoot root;
    // Without a setting there is one reader per station up to kMaxStationReaders. A setting of 2
    // lowers the bound for 12 stations, while one station still gets one reader, and a text that
    // is no number counts as no setting.
    EXPECT_EQ(StationReaderCount(3), 3);
    EXPECT_EQ(StationReaderCount(12), kMaxStationReaders);
    ASSERT_TRUE(Settings::set(QStringLiteral("StationReaders"), QStringLiteral("2")));
    EXPECT_EQ(StationReaderCount(12), 2);
    EXPECT_EQ(StationReaderCount(1), 1);
    ASSERT_TRUE(Settings::set(QStringLiteral("StationReaders"), QStringLiteral("none")));
    EXPECT_EQ(StationReaderCount(5), 5);
}

TEST(TrendPeriods, WeeksRunMondayToSundayAndMonthsByTheCalendarCutToTheRange)
{
    // 2010-01-05 is a Tuesday.
    EXPECT_EQ(TrendPeriods(QDate(2010, 1, 5), QDate(2010, 1, 18), TrendPeriod::Week),
              (std::vector<DateSpan>{{QDate(2010, 1, 5), QDate(2010, 1, 10)},
                                     {QDate(2010, 1, 11), QDate(2010, 1, 17)},
                                     {QDate(2010, 1, 18), QDate(2010, 1, 18)}}));
    // 31 January and 1 March each stand alone as cut months, and February is whole with its 28
    // days.
    EXPECT_EQ(TrendPeriods(QDate(2010, 1, 31), QDate(2010, 3, 1), TrendPeriod::Month),
              (std::vector<DateSpan>{{QDate(2010, 1, 31), QDate(2010, 1, 31)},
                                     {QDate(2010, 2, 1), QDate(2010, 2, 28)},
                                     {QDate(2010, 3, 1), QDate(2010, 3, 1)}}));
    EXPECT_TRUE(TrendPeriods(QDate(2010, 2, 1), QDate(2010, 1, 1), TrendPeriod::Week).empty());
}

// The trend table against an independent computation of each period from
// the same logs.
class Trend : public StationRun {};

TEST_P(Trend, EveryPeriodMatchesAnIndependentComputation)
{
    const TrendPeriod period = GetParam() == 0 ? TrendPeriod::Week : TrendPeriod::Month;
    const QDate first(2010, 1, 6), last(2010, 3, 10);
    QJsonArray days;
    // Logs on some days only, with a spread that grows in March and weeks
    // with fewer records than the minimum.
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const int d = int(first.daysTo(day));
        // The week of 18 January has one day of 3 records.
        const bool thinWeek = day >= QDate(2010, 1, 18) && day <= QDate(2010, 1, 24);
        // In the thin week just the 20th is kept, with 3 records against a minimum of 6. Elsewhere
        // each third day is left out, starting with d = 1, 7 January.
        if (thinWeek ? day != QDate(2010, 1, 20) : d % 3 == 1)
            continue;
        const int records = thinWeek ? 3 : 4 + d % 5;
        // With limits 0.5 either side of the centre, a swing of 0.3 gives a Cpk of roughly 0.7,
        // below the limit of 1.33, and a swing of 0.04 one far above it.
        const double spread = day.month() == 3 ? 0.3 : 0.04;
        // One function feeds both the log table and the JSON, so the two computations start from
        // the same values.
        const auto value = [d, spread](int r, int c) {
            return QVariant(5.0 * (c + 1) + spread * std::sin(1.3 * r + 0.7 * d + c) + 0.001 * d);
        };
        system.addLog(QStringLiteral("PS"), day, 1, test::itemColumns(1, 2), records, value);
        QJsonArray rows;
        for (int r = 0; r < records; ++r)
            rows.append(QJsonArray{value(r, 0).toDouble(), value(r, 1).toDouble()});
        days.append(QJsonObject{{"date", day.toString(Qt::ISODate)}, {"rows", rows}});
    }
    open(first, last);
    controls.sampleSize = QStringLiteral("20");
    controls.cpkLimit = QStringLiteral("1.33");
    const TrendSettings settings{period, 6, 0.5};
    const auto trend = RunCpkTrend(ws, settings);
    ASSERT_TRUE(trend) << controls.info.toStdString() << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(controls.fromDate, DateText::format(first)) << "the date boxes are given back";
    EXPECT_EQ(controls.toDate, DateText::format(last));

    QTemporaryDir dir;
    const QJsonObject spec{{"first", first.toString(Qt::ISODate)},
                           {"last", last.toString(Qt::ISODate)},
                           {"period", period == TrendPeriod::Week ? "week" : "month"},
                           {"sampleSize", 20},
                           {"minimum", settings.minimumSamples},
                           {"limit", 1.33},
                           {"drop", settings.drop},
                           {"items", QJsonArray{QJsonObject{{"name", "Vo_1_1_1"}, {"upper", 5.5}, {"lower", 4.5}},
                                                QJsonObject{{"name", "Vo_1_1_2"}, {"upper", 10.5}, {"lower", 9.5}}}},
                           {"days", days}};
    QFile file(dir.filePath(QStringLiteral("trend.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(spec).toJson());
    file.close();
    QProcess python;
    python.start(QStringLiteral(KORVIX_PYTHON), {QStringLiteral(KORVIX_TREND_SCRIPT), file.fileName()});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject expected = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    ASSERT_EQ(trend->periods.size(), std::size_t(expected["periods"].toArray().size()));
    ASSERT_EQ(trend->items.size(), 2u);
    int empty = 0, shown = 0;
    for (std::size_t i = 0; i < trend->items.size(); ++i) {
        const ItemTrend& ours = trend->items[i];
        const QJsonObject theirs = expected["items"][qsizetype(i)].toObject();
        ASSERT_EQ(ours.item, theirs["name"].toString());
        for (std::size_t p = 0; p < trend->periods.size(); ++p) {
            const QJsonObject cell = theirs["cells"][qsizetype(p)].toObject();
            SCOPED_TRACE(ours.item.toStdString() + " period " + std::to_string(p));
            EXPECT_EQ(ours.cells[p].n, cell["n"].toInt());
            // Fatal on a mismatch, because the comparison below needs both sides to hold a Cpk.
            ASSERT_EQ(ours.cells[p].cpk.has_value(), !cell["cpk"].isNull());
            if (ours.cells[p].cpk) {
                ++shown;
                const double x = cell["cpk"].toDouble();
                EXPECT_LE(std::fabs(*ours.cells[p].cpk - x), 1e-9 * std::fabs(x)) << *ours.cells[p].cpk << " vs " << x;
            } else {
                ++empty;
            }
        }
        EXPECT_EQ(ours.belowLimit, theirs["belowLimit"].toBool()) << ours.item.toStdString();
        EXPECT_EQ(ours.fell, theirs["fell"].toBool()) << ours.item.toStdString();
    }
    // Guards the loop above, which would also pass if every cell were empty on both sides.
    EXPECT_GT(shown, 2) << "the logs give periods with a Cpk";
    if (period == TrendPeriod::Week)
        EXPECT_GT(empty, 0) << "the logs give weeks below the minimum";
    // March's wider spread: the last period fails the limit, the last month
    // far below February.
    EXPECT_TRUE(trend->items[0].belowLimit);
    // By months, March is set against February. By weeks, the last two periods, 1 to 7 and 8 to 10
    // March, both have the wide spread, so there is no fall to report.
    EXPECT_EQ(trend->items[0].fell, period == TrendPeriod::Month);

    const auto table = TrendTable(*trend);
    // A heading row and two rows for an item, here 5, with three columns besides the periods; the
    // last one holds the remarks.
    ASSERT_EQ(table.size(), 1 + 2 * trend->items.size());
    EXPECT_EQ(table[0].size(), qsizetype(trend->periods.size() + 3));
    EXPECT_TRUE(table[1].last().contains(QStringLiteral("below limit"))) << table[1].join(QLatin1Char(',')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Periods, Trend, testing::Values(0, 1), [](const auto& info) {
    return std::string(info.param == 0 ? "week" : "month");
});

}  // namespace
}  // namespace korvix
