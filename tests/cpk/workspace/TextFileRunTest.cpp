/*
 * Runs the workspace on text files of samples instead of a station's log tables, and checks the
 * grid, the label and the dialogs that result. A file has a heading line of item names, a line for
 * each sample starting with its label, and last the Max and Min lines with the limits. SetUp()
 * builds a system with program PS, opens the workspace and switches the controls to text files; a
 * test then writes its file, sets the path and calls OnRunClicked(), often through runOn(). With
 * the series switched on, a second numbered file is read too and its items placed to the right.
 */
#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "cpk/grid/DateText.h"
#include "cpk/qa/QaDatabase.h"
#include "cpk/run/CpkTextFile.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "tsdb/TestSystemBuilder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace korvix {
namespace {

using test::CpkTestSystem;
using Outcome = CpkWorkspace::RunOutcome;

// Lines joined by CR LF, each line ended, as a station writes them.
QByteArray crlf(const QStringList& lines)
{
    // The last line is ended too, so an empty string at the end of the list makes a real empty
    // line at the end of the file.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Lets a test act when the run writes to the Information label, as a user
// pressing Esc while the file is read.
class HookedControls : public CpkValueControls {
public:
    std::function<void(const QString&)> atInformation;
    // The base class stores the text first, so a hook sees the label as it now is. The check is
    // needed because calling an empty std::function throws.
    void setInformation(const QString& text) override
    {
        CpkValueControls::setInformation(text);
        if (atInformation)
            atInformation(text);
    }
};

class TextFileRun : public testing::Test {
protected:
    void SetUp() override
    {
        ElectronicLoads::instance().resetToDefaults();
        // Program PS: 2 steps x 2 loads; its limits are not used, its step
        // conditions are.
        system.addProgram(QStringLiteral("PS"), 2, 2);
        // The program has to be added before build() and the workspace opened after it, as the run
        // takes the step conditions from this system.
        system.build();
        system.cache({QStringLiteral("PS")});
        ws.OpenWorkspace();
        controls.program = QStringLiteral("PS");
        controls.textFile = true;
        controls.textFileSeries = false;
    }
    // Uses EXPECT_TRUE, since the fatal ASSERT form cannot stand in a function that returns a
    // value. The file closes when it goes out of scope, so its bytes are written before a run
    // reads them.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(system.home()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    Outcome runOn(const QString& name, const QByteArray& bytes)
    {
        controls.textFilePath = write(name, bytes);
        return ws.OnRunClicked();
    }
    QString out(int row, int col) { return ws.dataShow().textAt(row, col); }

    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    HookedControls controls;
    CpkWorkspace ws{controls};
};

// Offsets for 2 loads: g + 3 to g + 6 are Cpk, Ca, Cp and sigma, g + 7 to g + 9 the largest,
// smallest and mean sample, g + 10 to g + 12 the SL, USL and LSL. L is thus 2 + 12 = 14, and
// samples start at L + 1. They hold once a run has laid out the grid for program PS.
const int g = 2, L = 14;  // two loads: the LSL row

// A text file's run splits nothing by station: the split of an earlier run
// over several stations goes with its grid, and stays while a text file's
// run that cannot start leaves that grid shown.
TEST(TextFileRunAfterStations, KeepsNoSplitOfTheEarlierRun)
{
    test::ScriptedDialogs dialogs;
    test::SixRecordsOfPS run(1, QDate(2010, 1, 5));
    CpkValueControls& controls = run.controls;
    CpkWorkspace& ws = run.ws;
    controls.chosenStations = {CpkWorkspace::kLocalhost, CpkWorkspace::kLocalhost};
    ASSERT_EQ(ws.OnRunClicked(), Outcome::Completed) << controls.info.toStdString();
    ASSERT_EQ(ws.stationBreakdown().size(), 1u);

    controls.textFile = true;
    controls.textFileSeries = false;
    controls.textFilePath = QDir(run.system.home()).filePath(QStringLiteral("missing.txt"));
    // The path is refused before the grid is touched, so the split still describes what is shown.
    ASSERT_EQ(ws.OnRunClicked(), Outcome::NotStarted);
    EXPECT_EQ(ws.stationBreakdown().size(), 1u) << "the station run's grid is still shown";

    controls.textFilePath = QDir(run.system.home()).filePath(QStringLiteral("five.txt"));
    QFile file(controls.textFilePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(crlf({"SN,Vo_1_1_1", "A1,5.0", "A2,5.2", "Max,5.5", "Min,4.5"}));
    file.close();
    ASSERT_EQ(ws.OnRunClicked(), Outcome::Completed) << dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(ws.stationBreakdown().empty());
}

TEST_F(TextFileRun, FiveLinesUseBothSamples)
{
    ASSERT_EQ(runOn(QStringLiteral("five.txt"), crlf({"SN, Vo_1_1_1 ,Vo_1_2_2", "A1,5.0,10.1", "A2,5.2,9.9",
                                                     "Max,5.5,10.5", "Min,4.5,9.5"})),
              Outcome::Completed);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(ws.dataShow().cols(), 3);
    EXPECT_EQ(ws.dataShow().rows(), L + 2 + 1);
    EXPECT_EQ(out(0, 1), QStringLiteral("Vo_1_1_1"));  // trimmed
    EXPECT_EQ(out(L + 1, 0), QStringLiteral("A1"));    // sample labels replace 1, 2
    EXPECT_EQ(out(L + 2, 0), QStringLiteral("A2"));
    EXPECT_EQ(out(L + 2, 1), QStringLiteral("5.2"));
    // This row and the next show the extremes of the samples; the file's Max and Min lines are
    // limits and go into rows g + 11 and g + 12.
    EXPECT_EQ(out(g + 7, 1), QStringLiteral("5.2"));       // Max
    EXPECT_EQ(out(g + 8, 2), QStringLiteral("9.9"));       // Min
    EXPECT_EQ(out(g + 10, 1), QStringLiteral("5.000"));    // SL
    EXPECT_EQ(out(g + 11, 2), QStringLiteral("10.5"));     // the file's limits
    // The squared deviations add up to 0.02 and are divided by n - 1 = 1; dividing by n would show
    // 0.100.
    EXPECT_EQ(out(g + 6, 1), QStringLiteral("0.141"));     // sigma of 5.0, 5.2
    EXPECT_EQ(out(1, 1), QStringLiteral("230"));           // the program's conditions
    EXPECT_EQ(out(4, 2), QStringLiteral("1"));             // IR1 of load 2, step 2
    EXPECT_EQ(ws.dataShow().cell(1, 1).backColor, CpkWorkspace::kConditionBack);
    EXPECT_EQ(ws.state().sampleCount, 2);
    // The mean 5.1 is 0.4 below the upper limit, and 0.4 / (3 x 0.141) is a Cpk of about 0.94.
    EXPECT_EQ(controls.info, QStringLiteral("Cpk Failed"));  // two samples spread too far
    EXPECT_EQ(ws.dataShow().cell(g + 3, 1).backColor, CpkWorkspace::kFailedBack);
}

TEST_F(TextFileRun, SampleSizeLimitsTheLinesUsed)
{
    QStringList lines{QStringLiteral("SN,Vo_1_1_1")};
    // Only samples 1 and 2 are ordinary, 5.1 and 5.2. One line too many would bring in a 100 and
    // show it in the Max row, while the limits still have to come from the last two lines of the
    // file.
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("S%1,%2").arg(i).arg(i <= 2 ? 5.0 + 0.1 * i : 100.0);
    lines << QStringLiteral("Max,5.5") << QStringLiteral("Min,4.5");
    controls.sampleSize = QStringLiteral("2");
    ASSERT_EQ(runOn(QStringLiteral("forty.txt"), crlf(lines)), Outcome::Completed);
    EXPECT_EQ(ws.dataShow().rows(), L + 2 + 1);
    EXPECT_EQ(out(g + 7, 1), QStringLiteral("5.2"));  // line 42's 100 never read
    EXPECT_EQ(out(L + 2, 0), QStringLiteral("S2"));
}

// Both limits no numbers, all samples equal, one limit only.
TEST_F(TextFileRun, SkippedAndOneSidedItems)
{
    // Item none has no limit that is a number and flat has no spread, so these two are left out.
    // Item upper has an empty Min and stays as one-sided, without a midpoint; the item named both
    // has 6 and 4, midpoint 5.000.
    ASSERT_EQ(runOn(QStringLiteral("mixed.txt"),
                    crlf({"SN,none,flat,upper,both", "1,1,5,5.0,5.0", "2,2,5,5.1,5.1", "3,3,5,5.2,5.3",
                          "Max,-,5.5,6,6", "Min,n/a,4.5,,4"})),
              Outcome::Completed);
    EXPECT_EQ(ws.dataShow().cols(), 3);
    EXPECT_EQ(out(0, 1), QStringLiteral("upper"));
    EXPECT_EQ(out(g + 10, 1), QStringLiteral("*"));
    EXPECT_EQ(out(g + 12, 1), QStringLiteral("*"));
    EXPECT_EQ(out(0, 2), QStringLiteral("both"));
    EXPECT_EQ(out(g + 10, 2), QStringLiteral("5.000"));
}

TEST_F(TextFileRun, TrailingEmptyLineFindsNoSpecification)
{
    // The limits are looked for in the last two lines. The empty string becomes a line of its own,
    // so Max is no longer one of them.
    ASSERT_EQ(runOn(QStringLiteral("trailing.txt"),
                    crlf({"SN,a", "1,5.0", "2,5.2", "Max,5.5", "Min,4.5", ""})),
              Outcome::NoData);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No spec. in the data"));
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ws.state().resultColumn, 0);
    EXPECT_EQ(controls.info, QStringLiteral("No spec. in the data"));  // no verdict of an empty grid
}

// The file put in the path box and the member the run must find by itself, in spellings that
// differ in case.
struct SeriesNames {
    const char* name;
    const char* chosen;
    const char* second;
};

class TextFileSeries : public TextFileRun, public testing::WithParamInterface<SeriesNames> {};

// Stations write the names in either case; the members are found whatever
// the case of each.
TEST_P(TextFileSeries, MembersSideBySide)
{
    write(QString::fromLatin1(GetParam().second), crlf({"SN,b", "1,7.0", "2,7.3", "3,7.1", "Max,8", "Min,6"}));
    controls.textFileSeries = true;
    ASSERT_EQ(runOn(QString::fromLatin1(GetParam().chosen),
                    crlf({"SN,a", "1,5.0", "2,5.2", "3,5.1", "Max,5.5", "Min,4.5"})),
              Outcome::Completed);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    ASSERT_EQ(ws.dataShow().cols(), 3);
    EXPECT_EQ(out(0, 1), QStringLiteral("a"));
    EXPECT_EQ(out(0, 2), QStringLiteral("b"));  // the second member's label column is skipped
    EXPECT_EQ(out(g + 7, 2), QStringLiteral("7.3"));

    // Unchecked, the chosen file alone.
    controls.textFileSeries = false;
    // The path is unchanged and the second file still there, so the switch alone takes the grid
    // back to the label column and one item.
    ASSERT_EQ(ws.OnRunClicked(), Outcome::Completed);
    EXPECT_EQ(ws.dataShow().cols(), 2);
}

INSTANTIATE_TEST_SUITE_P(Names, TextFileSeries,
                         testing::Values(SeriesNames{"lower", "cpk1.txt", "cpk2.txt"},
                                         SeriesNames{"upper", "S1.TXT", "S2.TXT"},
                                         SeriesNames{"mixed", "s1.txt", "S2.Txt"}),
                         [](const testing::TestParamInfo<SeriesNames>& info) { return std::string(info.param.name); });

// The program's conditions are read for the steps the items of every
// member name: each column shows its own step's.
TEST_F(TextFileRun, SeriesColumnsShowTheConditionsOfTheirSteps)
{
    {
        // The block closes the connection before the run. The changed step 2 occurs in the second
        // member's item only, so 240 in its column proves that the steps of both files were looked
        // up.
        tsdb::Connection qa;
        QaDatabase::open(qa);
        qa.execute(QStringLiteral("UPDATE TPInformation SET Value = '240' WHERE \"Parameter Name\" = 'Vin' "
                                  "AND \"Test Step Index\" = 2"));
    }
    write(QStringLiteral("cpk2.txt"), crlf({"SN,Vo_1_2_2", "1,7.0", "2,7.3", "3,7.1", "Max,8", "Min,6"}));
    controls.textFileSeries = true;
    ASSERT_EQ(runOn(QStringLiteral("cpk1.txt"), crlf({"SN,Vo_1_1_1", "1,5.0", "2,5.2", "3,5.1", "Max,5.5", "Min,4.5"})),
              Outcome::Completed);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    ASSERT_EQ(ws.dataShow().cols(), 3);
    EXPECT_EQ(out(1, 1), QStringLiteral("230"));
    EXPECT_EQ(out(1, 2), QStringLiteral("240"));
    EXPECT_EQ(out(4, 2), QStringLiteral("1"));  // IR1 of load 2, step 2
}

TEST_F(TextFileRun, SeriesMemberLongerThanTheChosenFileIsAnError)
{
    write(QStringLiteral("cpk2.txt"), crlf({"SN,b", "1,7.0", "2,7.3", "3,7.1", "4,7.2", "Max,8", "Min,6"}));
    controls.textFileSeries = true;
    EXPECT_EQ(runOn(QStringLiteral("cpk1.txt"), crlf({"SN,a", "1,5.0", "2,5.2", "Max,5.5", "Min,4.5"})),
              Outcome::Faulted);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("cpk2.txt"))) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
}

TEST_F(TextFileRun, NameOutsideTheSeriesPatternFindsNothing)
{
    controls.textFileSeries = true;
    // Without a number at the end of its name the file belongs to no series, so even the chosen
    // file is not used, although it has limits.
    EXPECT_EQ(runOn(QStringLiteral("data.txt"), crlf({"SN,a", "1,5.0", "2,5.2", "Max,5.5", "Min,4.5"})),
              Outcome::NoData);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No spec. in the data"));
}

// A run that has to fail. Sample size and limit are texts, as in the boxes, so that a word can be
// tried where a number belongs.
struct BadFile {
    const char* name;
    const char* fileName;  // "" = the box left empty
    QByteArray bytes;
    Outcome outcome;
    const char* named = "";  // what the message names
    const char* sampleSize = "30";
    const char* cpkLimit = "1.33";
};

class TextFileRunFault : public TextFileRun, public testing::WithParamInterface<BadFile> {};

TEST_P(TextFileRunFault, ShowsAnErrorAndKeepsWhatWasWritten)
{
    const BadFile& bad = GetParam();
    if (*bad.fileName)
        controls.textFilePath = write(QString::fromLatin1(bad.fileName), bad.bytes);
    if (QByteArray(bad.name) == "missing-file")
        controls.textFilePath += QStringLiteral(".gone");
    // A longer second member of the series fails while the files are read.
    write(QStringLiteral("long2.txt"), crlf({"SN,b", "1,7.0", "2,7.3", "3,7.1", "4,7.2", "Max,8", "Min,6"}));
    controls.textFileSeries = QByteArray(bad.name) == "longer-member";
    controls.sampleSize = QString::fromLatin1(bad.sampleSize);
    controls.cpkLimit = QString::fromLatin1(bad.cpkLimit);
    // The window as it opened: 7 loads laid out; the program has 2.
    ASSERT_EQ(ws.loads().loadCount, 7);
    EXPECT_EQ(ws.OnRunClicked(), bad.outcome);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QString::fromLatin1(bad.named))) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(controls.runEnabled);
    // The fault's message stays on the label; no verdict of a run that failed.
    EXPECT_EQ(controls.info, dialogs.shown[0].text);
    // The grid and its layout state agree: the Cpk row where the loads put it.
    const int loads = ws.loads().loadCount;
    // The load count is read from the workspace and not fixed, because a run may fail before or
    // after it lays out the program's 2 loads: 7 loads put the Cpk row at 10 and LSL at 19, 2
    // loads at 5 and 14.
    EXPECT_EQ(ws.state().lastHeaderRow, loads + 12);
    EXPECT_EQ(ws.dataShow().textAt(loads + 3, 0), QStringLiteral("Cpk")) << "loads " << loads;
    EXPECT_EQ(ws.dataShow().textAt(ws.state().lastHeaderRow, 0), QStringLiteral("LSL"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileRunFault,
    testing::Values(BadFile{"empty-box", "", {}, Outcome::NotStarted},
                    BadFile{"missing-file", "x.txt", "SN,a\r\n", Outcome::NotStarted},
                    BadFile{"text-sample", "t.txt", crlf({"SN,a", "1,5", "2,five", "Max,6", "Min,4"}), Outcome::Faulted,
                            "t.txt, line 3, item a: \"five\""},
                    BadFile{"empty-sample", "e.txt", crlf({"SN,a,b", "1,5,", "2,5.1,3", "Max,6,4", "Min,4,2"}),
                            Outcome::Faulted, "e.txt, line 2, item b: \"\""},
                    BadFile{"longer-member", "long1.txt", crlf({"SN,a", "1,5.0", "2,5.2", "Max,5.5", "Min,4.5"}),
                            Outcome::Faulted, "long2.txt"},
                    BadFile{"sample-size", "n.txt", crlf({"SN,a", "1,5.0", "2,5.2", "Max,5.5", "Min,4.5"}),
                            Outcome::Faulted, "Sample size \"many\"", "many"},
                    BadFile{"cpk-limit", "c.txt", crlf({"SN,a", "1,5.0", "2,5.2", "Max,5.5", "Min,4.5"}),
                            Outcome::Faulted, "Cpk Limit \"high\"", "30", "high"},
                    BadFile{"beyond-the-range", "r.txt",
                            crlf({"SN,a,big", "1,5.0,1e308", "2,5.2,-1e308", "Max,5.5,1.7e308", "Min,4.5,-1.7e308"}),
                            Outcome::Faulted, "The values of big are too large for its statistics"}),
    [](const testing::TestParamInfo<BadFile>& info) {
        // Test names may hold letters, digits and underscores only, and the parameter is const, so
        // the hyphens are replaced in a copy.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Samples whose squares overflow a double: the statistics are those of the
// same values at an ordinary scale, shown in exponent form.
TEST_F(TextFileRun, HugeSamplesGiveFiniteStatisticsInExponentForm)
{
    // The mean is 1e160 and the deviations are 0, -2e160 and 2e160, so sigma is 2e160, from the
    // root of 8 / 2. That gives Cp = 2e161 / 1.2e161 = 1.667 and Cpk = 0.9e161 / 0.6e161 = 1.500.
    ASSERT_EQ(runOn(QStringLiteral("huge.txt"),
                    crlf({"SN,big", "1,1e160", "2,-1e160", "3,3e160", "Max,1e161", "Min,-1e161"})),
              Outcome::Completed);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(out(g + 3, 1), QStringLiteral("1.500"));        // Cpk
    EXPECT_EQ(out(g + 4, 1), QStringLiteral("0.100"));        // Ca
    EXPECT_EQ(out(g + 5, 1), QStringLiteral("1.667"));        // Cp
    EXPECT_EQ(out(g + 6, 1), QStringLiteral("2.000E+160"));   // Sigma
    EXPECT_EQ(out(g + 7, 1), QStringLiteral("3E+160"));       // Max
    EXPECT_EQ(out(g + 9, 1), QStringLiteral("1.000E+160"));   // Avg
    EXPECT_EQ(controls.info, QStringLiteral("Cpk OK"));
}

TEST_F(TextFileRun, MoreThanOneHundredSamplesIsAnError)
{
    QStringList lines{QStringLiteral("SN,a")};
    for (int i = 1; i <= 101; ++i)
        lines << QStringLiteral("%1,%2").arg(i).arg(5.0 + 0.001 * i);
    lines << QStringLiteral("Max,6") << QStringLiteral("Min,4");
    // Larger than the 101 sample lines, so that the box does not cut them to a permitted number
    // first.
    controls.sampleSize = QStringLiteral("150");
    EXPECT_EQ(runOn(QStringLiteral("many.txt"), crlf(lines)), Outcome::Faulted);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("100")));
}

TEST_F(TextFileRun, EscWhileReadingAnsweredNoGoesOn)
{
    // Labels that are no row numbers, so that the grid's own "1", "2" cannot pass for them.
    controls.textFilePath = write(QStringLiteral("esc.txt"),
                                  crlf({"SN,a,b", "S-01,5.0,7.0", "S-02,5.2,7.3", "Max,5.5,8", "Min,4.5,6"}));
    // Asks for the stop in the middle of the run and stays in place for the second one, so both
    // runs put the question and take the next queued answer.
    controls.atInformation = [&](const QString& text) {
        if (text.startsWith(QLatin1String("Reading data from ")) && text.endsWith(QLatin1String("esc.txt")))
            ws.RequestStop();
    };
    dialogs.answers.push_back(MessageAnswer::No);
    ASSERT_EQ(ws.OnRunClicked(), Outcome::Completed);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Are you sure to stop calc."));
    EXPECT_EQ(ws.dataShow().cols(), 3);  // both items
    EXPECT_EQ(ws.dataShow().textAt(L + 2, 0), QStringLiteral("S-02"));

    dialogs.answers.push_back(MessageAnswer::Yes);
    ASSERT_EQ(ws.OnRunClicked(), Outcome::Stopped);
    EXPECT_EQ(ws.dataShow().cols(), 1);
    EXPECT_EQ(ws.dataShow().textAt(L + 1, 0), QStringLiteral("S-01"));  // labels written after a stop too
    EXPECT_EQ(ws.dataShow().textAt(L + 2, 0), QStringLiteral("S-02"));
}

// Files from Windows stations: Windows-1252 where the bytes are no UTF-8.
TEST_F(TextFileRun, ItemNamesInEitherEncoding)
{
    // Byte 0x80 is the euro sign in Windows-1252 and a control character in Latin-1, so the two
    // cannot be mixed up here. The literals are split before A because a hex escape would take it
    // as another digit.
    ASSERT_EQ(runOn(QStringLiteral("ansi.txt"), QByteArray("SN,I\xb5" "A\x80\r\n1,5.0\r\n2,5.2\r\nMax,5.5\r\nMin,4.5\r\n")),
              Outcome::Completed);
    EXPECT_EQ(out(0, 1), QString::fromUtf8("I\xc2\xb5" "A\xe2\x82\xac"));
    ASSERT_EQ(runOn(QStringLiteral("utf8.txt"), QByteArray("\xef\xbb\xbfSN,I\xc2\xb5" "A\r\n1,5.0\r\n2,5.2\r\nMax,5.5\r\nMin,4.5\r\n")),
              Outcome::Completed);
    EXPECT_EQ(out(0, 1), QString::fromUtf8("I\xc2\xb5" "A"));
}

// What a newcomer runs first: the demo's two-member series.
TEST_F(TextFileRun, DemoSeries)
{
    // Just the file names are kept, so both members lie side by side in the home, as a series
    // needs.
    for (const tsdb::DemoTextFile& file : tsdb::DemoCpkTextSeries())
        write(file.relativePath.section(QLatin1Char('/'), -1), file.content);
    controls.textFileSeries = true;
    controls.textFilePath = QDir(system.home()).filePath(QStringLiteral("cpk1.txt"));
    ASSERT_EQ(ws.OnRunClicked(), Outcome::Completed);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join("|").toStdString();
    const QStringList second = CpkTextFile::readLines(QDir(system.home()).filePath(QStringLiteral("cpk2.txt")));
    const QString lastItem = second.first().section(QLatin1Char(','), -1);
    const GridModel& grid = ws.dataShow();
    EXPECT_EQ(grid.textAt(0, grid.cols() - 1), lastItem);
    EXPECT_EQ(grid.rows(), L + 30 + 1);
}

struct Lines {
    const char* name;
    const char* text;
    QStringList lines;
};

class CpkTextFileLines : public testing::TestWithParam<Lines> {};

TEST_P(CpkTextFileLines, Split)
{
    EXPECT_EQ(CpkTextFile::splitLines(QString::fromLatin1(GetParam().text)), GetParam().lines);
}

// CR LF counts as one ending, not two, and an ending closes its line without starting another. So
// a last line counts with or without one, an empty line before the end is kept, and an empty text
// has no lines.
INSTANTIATE_TEST_SUITE_P(Endings, CpkTextFileLines,
                         testing::Values(Lines{"crlf", "a\r\nb\r\n", {"a", "b"}},
                                         Lines{"cr", "a\rb\r", {"a", "b"}},
                                         Lines{"lf", "a\nb", {"a", "b"}},
                                         Lines{"unended-last", "a\r\nb", {"a", "b"}},
                                         Lines{"trailing-empty", "a\r\n\r\n", {"a", ""}},
                                         Lines{"empty", "", {}}),
                         [](const testing::TestParamInfo<Lines>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace korvix
