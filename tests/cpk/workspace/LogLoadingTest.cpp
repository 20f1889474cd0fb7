#include "CpkTestSystem.h"
#include "ScriptedDialogs.h"
#include "cpk/workspace/CpkValueControls.h"
#include "cpk/workspace/CpkWorkspace.h"
#include "app/DsnRegistry.h"
#include "cpk/grid/DateText.h"

#include <QDir>
#include <QFile>
#include "tsdb/FieldValue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace korvix {
namespace {

using test::CpkTestSystem;

const QDate kDay1(2010, 1, 5);
const QDate kDay2(2010, 1, 6);

class LogLoading : public testing::Test {
protected:
    void open(const QString& program, const QDate& from, const QDate& to)
    {
        system.build();
        ws.OpenWorkspace();
        controls.program = program;
        controls.fromDate = DateText::format(from);
        controls.toDate = DateText::format(to);
        RegisterParadoxDsn(QStringLiteral("KorvixData"), system.home() + QStringLiteral("/Database/Log/"),
                           QString());
    }
    // Values that tell where they came from: day * 1000 + record * 10 + column.
    static std::function<QVariant(int, int)> tagged(int day)
    {
        return [day](int r, int c) { return QVariant(day * 1000.0 + r * 10 + c); };
    }
    QString in(int row, int col) { return ws.dataInput().textAt(row, col); }

    CpkTestSystem system;
    test::ScriptedDialogs dialogs;
    CpkValueControls controls;
    CpkWorkspace ws{controls};
};

TEST_F(LogLoading, TwoDaysTwoPartsLineUp)
{
    system.addLog("PS", kDay1, 1, {"a_1_1", "b_1_1", "c_1_1"}, 10, tagged(1));
    system.addLog("PS", kDay1, 2, {"d_1_1", "e_1_1"}, 10, tagged(2));
    system.addLog("PS", kDay2, 1, {"a_1_1", "b_1_1", "c_1_1"}, 12, tagged(3));
    system.addLog("PS", kDay2, 2, {"d_1_1", "e_1_1"}, 12, tagged(4));
    open("PS", kDay1, kDay2);
    ASSERT_TRUE(ws.LoadTestLogs());
    EXPECT_EQ(ws.state().itemCount, 5);
    EXPECT_EQ(ws.state().sampleCount, 22);
    EXPECT_EQ(ws.dataInput().cols(), 6);
    EXPECT_EQ(ws.dataInput().rows(), 23);
    EXPECT_EQ(in(0, 1), QStringLiteral("a_1_1"));
    EXPECT_EQ(in(0, 4), QStringLiteral("d_1_1"));
    EXPECT_EQ(in(1, 1), QStringLiteral("1000"));
    EXPECT_EQ(in(10, 3), QStringLiteral("1092"));
    EXPECT_EQ(in(11, 1), QStringLiteral("3000"));
    EXPECT_EQ(in(22, 5), QStringLiteral("4111"));
    EXPECT_EQ(in(1, 4), QStringLiteral("2000"));
    EXPECT_TRUE(in(5, 0).isEmpty());
    EXPECT_EQ(controls.info, QStringLiteral("Reading data from PS_20100106_2.db ..."));
}

// The columns are named by the last day of their part, also where a later
// day renames one and keeps the others.
TEST_F(LogLoading, ALaterDayThatRenamesAColumnNamesIt)
{
    system.addLog("PS", kDay1, 1, {"a_1_1", "b_1_1", "c_1_1"}, 3, tagged(1));
    system.addLog("PS", kDay2, 1, {"a_1_1", "x_1_1", "c_1_1"}, 3, tagged(2));
    open("PS", kDay1, kDay2);
    ASSERT_TRUE(ws.LoadTestLogs());
    EXPECT_EQ(in(0, 1), QStringLiteral("a_1_1"));
    EXPECT_EQ(in(0, 2), QStringLiteral("x_1_1"));
    EXPECT_EQ(in(0, 3), QStringLiteral("c_1_1"));
}

TEST_F(LogLoading, RecordsBeyondTheSampleSizeAreCountedNotRead)
{
    system.addLog("PS", kDay1, 1, {"a_1_1", "b_1_1"}, 10, tagged(1));
    system.addLog("PS", kDay2, 1, {"a_1_1", "b_1_1"}, 12, tagged(3));
    open("PS", kDay1, kDay2);
    controls.sampleSize = QStringLiteral("4");
    ASSERT_TRUE(ws.LoadTestLogs());
    EXPECT_EQ(ws.state().sampleCount, 22);
    EXPECT_EQ(ws.state().itemCount, 2);
    EXPECT_EQ(in(4, 2), QStringLiteral("1031"));
    EXPECT_EQ(ws.dataInput().rows(), 5);  // only what a run can use is held
}

TEST_F(LogLoading, MissingPartIsFollowedByTheNextOne)
{
    system.addLog("PS", kDay1, 1, {"a_1_1", "b_1_1"}, 3, tagged(1));
    system.addLog("PS", kDay1, 3, {"c_1_1"}, 3, tagged(3));
    open("PS", kDay1, kDay1);
    ASSERT_TRUE(ws.LoadTestLogs());
    EXPECT_EQ(ws.state().itemCount, 3);
    EXPECT_EQ(in(0, 3), QStringLiteral("c_1_1"));
    EXPECT_EQ(in(2, 3), QStringLiteral("3010"));
}

TEST_F(LogLoading, TableWithoutRowsEndsTheLoad)
{
    system.addLog("PS", kDay1, 1, {"a_1_1"}, 0, tagged(1));
    system.addLog("PS", kDay2, 1, {"a_1_1"}, 5, tagged(2));
    open("PS", kDay1, kDay2);
    EXPECT_FALSE(ws.LoadTestLogs());
    EXPECT_EQ(controls.progressMaximum, 0);  // the progress bar is gone again
    controls.caption = QStringLiteral("Run");
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::ReadFailed);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Can't read TP data: PS_20100105_1.db has no records"));
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(controls.runEnabled);
    EXPECT_EQ(controls.caption, QStringLiteral("Run"));
}

// A day's table that cannot be looked up (a station gone down answers EIO;
// a looping link answers ELOOP) is no day without tests.
TEST_F(LogLoading, ATableThatCannotBeLookedUpEndsTheRunNamingIt)
{
    system.addLog("PS", kDay1, 1, {"a_1_1"}, 5, tagged(1));
    open("PS", kDay1, kDay2);
    const QByteArray link = QFile::encodeName(system.home() + QStringLiteral("/Database/Log/PS_20100106_1.DB"));
    ASSERT_EQ(::symlink(link.constData(), link.constData()), 0);
    controls.caption = QStringLiteral("Run");
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::ReadFailed);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString text = dialogs.shown[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Can't read TP data: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PS_20100106_1.DB"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ELOOP)))) << text.toStdString();
}

// Not "No Test data": the user is told what to change.
TEST_F(LogLoading, SecondDateBeforeTheFirstSaysTheDatesAreReversed)
{
    system.addLog("PS", kDay1, 1, {"a_1_1"}, 5, tagged(1));
    open("PS", kDay2, kDay1);
    EXPECT_FALSE(ws.LoadTestLogs());
    EXPECT_EQ(ws.state().itemCount, 0);
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::ReadFailed);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("The dates are reversed"))) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(controls.info.contains(QStringLiteral("The dates are reversed"))) << controls.info.toStdString();

    // The next run with the dates in order says nothing of them.
    controls.fromDate = controls.toDate = DateText::format(kDay1);
    dialogs.shown.clear();
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::NotCached);
    EXPECT_FALSE(controls.info.contains(QStringLiteral("reversed"))) << controls.info.toStdString();
}

TEST_F(LogLoading, ProgramNamesThatCouldBreakAStatement)
{
    const QString name = QStringLiteral("PS]1'x\"; drop");
    system.addLog(name, kDay1, 1, {"a_1_1"}, 4, tagged(1));
    open(name, kDay1, kDay1);
    ASSERT_TRUE(ws.LoadTestLogs()) << controls.info.toStdString();
    EXPECT_EQ(ws.state().sampleCount, 4);
    EXPECT_EQ(in(4, 1), QStringLiteral("1030"));
}

TEST_F(LogLoading, FileNameCaseDoesNotMatter)
{
    system.addLog("Pq", kDay1, 1, {"a_1_1"}, 2, tagged(1));
    system.build();
    const QString folder = system.home() + QStringLiteral("/Database/Log/");
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("Pq_20100105_1.db"), folder + QStringLiteral("PQ_20100105_1.DB")));
    open("Pq", kDay1, kDay1);
    ASSERT_TRUE(ws.LoadTestLogs()) << controls.info.toStdString();
    EXPECT_EQ(ws.state().sampleCount, 2);
}

// A "To" date thousands of years ahead reads the tables that exist, as the
// exact range does, instead of looking up every day of the calendar.
TEST_F(LogLoading, CalendarOfMillenniaReadsTheTablesThatExist)
{
    system.addLog("PS", QDate(1999, 12, 31), 1, {"a_1_1"}, 3, tagged(9));  // before the range
    system.addLog("PS", kDay1, 1, {"a_1_1"}, 2, tagged(1));
    system.addLog("PS", kDay2, 1, {"a_1_1"}, 3, tagged(2));
    system.addLog("PS", kDay2, 2, {"b_1_1"}, 5, tagged(3));
    system.addLog("PSX", kDay1, 1, {"x_1_1"}, 4, tagged(4));  // another program
    system.build();
    const QString folder = system.home() + QStringLiteral("/Database/Log/");
    ASSERT_TRUE(QFile::rename(folder + "PS_20100106_2.db", folder + "ps_20100106_2.DB"));
    open("PS", QDate(2000, 1, 1), QDate(9999, 12, 31));
    ASSERT_TRUE(ws.LoadTestLogs()) << controls.info.toStdString();
    EXPECT_EQ(ws.state().itemCount, 2);
    EXPECT_EQ(ws.state().sampleCount, 5);
    EXPECT_EQ(in(0, 1), QStringLiteral("a_1_1"));
    EXPECT_EQ(in(0, 2), QStringLiteral("b_1_1"));
    EXPECT_EQ(in(1, 1), QStringLiteral("1000"));
    EXPECT_EQ(in(3, 1), QStringLiteral("2000"));
    EXPECT_EQ(in(5, 1), QStringLiteral("2020"));
    EXPECT_EQ(in(5, 2), QStringLiteral("3040"));
}

TEST_F(LogLoading, NullBecomesAnEmptyCell)
{
    system.addLog("PS", kDay1, 1, {"a_1_1", "b_1_1"}, 3,
                  [](int r, int c) { return r == 1 && c == 1 ? QVariant() : QVariant(r + 0.5); });
    open("PS", kDay1, kDay1);
    ASSERT_TRUE(ws.LoadTestLogs());
    EXPECT_TRUE(in(2, 2).isEmpty());
    EXPECT_FALSE(ws.dataInput().cell(2, 2).number.has_value());
    EXPECT_THROW(ws.dataInput().numberAt(2, 2), std::invalid_argument);
    EXPECT_EQ(in(2, 1), QStringLiteral("1.5"));
    EXPECT_EQ(ws.dataInput().cell(2, 1).number, 1.5);
}

// Numbers come with their texts; a text column keeps its texts only.
TEST_F(LogLoading, NumbersAreKeptBesideTheirTexts)
{
    system.addLog("PS", kDay1, 1, {"Serial", "a_1_1"}, 2, [](int r, int c) {
        return c == 0 ? QVariant(QStringLiteral("4.5")) : QVariant((r + 1) / 3.0);
    });
    open("PS", kDay1, kDay1);
    ASSERT_TRUE(ws.LoadTestLogs());
    EXPECT_FALSE(ws.dataInput().cell(1, 1).number.has_value());
    EXPECT_EQ(ws.dataInput().numberAt(1, 1), 4.5);
    EXPECT_EQ(ws.dataInput().cell(2, 2).number, 2 / 3.0);
    EXPECT_EQ(in(2, 2), QStringLiteral("0.6666666666666666"));
}

// A real is loaded as its number alone; the text shown for it is made later
// and must be the one the field's value gives, in every range.
TEST_F(LogLoading, ARealShowsItsFieldsTextMadeFromItsNumber)
{
    const std::vector<double> reals = {1e20, -1e-7, 0.1, -2.5e-5, 123456789012345678.0, 999999999999999.9, 1e15};
    system.addLog("PS", kDay1, 1, {"a_1_1"}, int(reals.size()),
                  [&](int r, int) { return QVariant(reals[std::size_t(r)]); });
    open("PS", kDay1, kDay1);
    ASSERT_TRUE(ws.LoadTestLogs());
    for (std::size_t i = 0; i < reals.size(); ++i) {
        const int row = int(i) + 1;
        EXPECT_EQ(in(row, 1), tsdb::FieldValue(QVariant(reals[i])).toText()) << reals[i];
        EXPECT_EQ(ws.dataInput().cell(row, 1).number, reals[i]);
    }
}

TEST_F(LogLoading, DateThatIsNoDateEndsWithItsDescription)
{
    system.addLog("PS", kDay1, 1, {"a_1_1"}, 3, tagged(1));
    open("PS", kDay1, kDay1);
    controls.toDate = QStringLiteral("31.31.");
    EXPECT_FALSE(ws.LoadTestLogs());
    EXPECT_TRUE(controls.info.contains(QStringLiteral("31.31."))) << controls.info.toStdString();
}

}  // namespace
}  // namespace korvix

namespace korvix {
namespace {

// A damaged daily table ends the run with a message that names it.
TEST_F(LogLoading, DamagedTableIsNamed)
{
    system.addLog("PS", kDay1, 1, {"a_1_1", "b_1_1"}, 3, tagged(1));
    system.addLog("PS", kDay2, 1, {"a_1_1", "b_1_1"}, 10, tagged(2));
    open("PS", kDay1, kDay2);
    QFile file(system.home() + QStringLiteral("/Database/Log/PS_20100106_1.db"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(2048 + 6 + 16 * 4));  // its one block cut off
    file.close();
    controls.caption = QStringLiteral("Run");
    EXPECT_EQ(ws.OnRunClicked(), CpkWorkspace::RunOutcome::ReadFailed);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Can't read TP data: ")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("PS_20100106_1.db"))) << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(controls.info, dialogs.shown[0].text.mid(20));
}

}  // namespace
}  // namespace korvix
