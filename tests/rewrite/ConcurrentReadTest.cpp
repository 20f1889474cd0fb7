#include "ProgramFiles.h"
#include "TestRoot.h"
#include "ToolRuns.h"
#include "../testplan/TestPrograms.h"
#include "tsdb/TestProgramCatalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace korvix {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const QString kWriterBusy = QStringLiteral("is being changed by");
const QString kReadersBusy = QStringLiteral("is being read by");
// Combine's status when it copied the steps before the first missing one.
constexpr int kSomeCopied = 3;

// Over-load steps, each with its trip point in the column of the load
// Which_Load names: an Adjust Load of loads 1 and 2 moves every limit.
tsdb::ProgramDescription overLoadProgram(const QString& name, int steps)
{
    test::TestProgram p(name, QStringLiteral("PSU-") + name, {QStringLiteral("+12V"), QStringLiteral("+5V")});
    for (int s = 1; s <= steps; ++s) {
        p.generic(QStringLiteral("OLP TEST"), QStringLiteral("note %1").arg(s), QStringLiteral("50"),
                  {QString::number(s), QStringLiteral("1.5")}, {QStringLiteral("1"), QStringLiteral("2")},
                  {QStringLiteral("3"), QStringLiteral("4")}, QStringLiteral("230"));
        p.row(QStringLiteral("Which_Load"), QString::number(1 + s % 2));
        p.row(QStringLiteral("OLP_Trip_point_Max"), QStringLiteral("%1.5").arg(s));
        p.row(QStringLiteral("OLP_Trip_point_Min"), QStringLiteral("%1.25").arg(s));
    }
    return p.description();
}

// Readers and writers of one program started together, many times: a
// reader sees the program whole, as it was before the change or after it,
// or is told that it is being changed.
class ConcurrentReadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Programs large enough that a rewrite takes a while to commit.
        tsdb::BuildTestSystem(m_home, {{overLoadProgram(QStringLiteral("PA"), 30),
                                        overLoadProgram(QStringLiteral("PB"), 24)},
                                       {}});
        test::setTestSystemHome(m_home);
        for (const QString& name : {QStringLiteral("PA"), QStringLiteral("PB")})
            m_original[name] = test::folderBytes(folder(name));
    }

    QString folder(const QString& program) const { return tsdb::ProgramFolder(m_home, program); }

    void restoreOriginals()
    {
        for (const auto& [name, bytes] : m_original)
            test::restoreFolder(folder(name), bytes);
    }

    // Both programs' step and parameter tables.
    std::vector<Rows> tables() const
    {
        std::vector<Rows> all;
        for (const auto& entry : m_original)
            for (const QString& table : {QStringLiteral("Test_Step.DB"), QStringLiteral("4100_Func_DataValue.DB")})
                all.push_back(test::tableRows(folder(entry.first), table));
        return all;
    }

    std::vector<Rows> serially(const std::vector<QStringList>& runs)
    {
        restoreOriginals();
        for (const QStringList& run : runs) {
            const auto f = m_runs.run(run);
            EXPECT_TRUE(f.status == 0 || f.status == kSomeCopied) << run.join(QLatin1Char(' ')).toStdString() << ": " << f.errors.toStdString();
        }
        return tables();
    }

    // Refused with one line that names the other run.
    static bool busy(const test::ToolRuns::Finished& f)
    {
        return f.status == 1 && (f.errors.contains(kWriterBusy) || f.errors.contains(kReadersBusy))
               && f.errors.count(QLatin1Char('\n')) == 1;
    }
    static bool appliedOrBusy(const test::ToolRuns::Finished& f) { return f.status == 0 || busy(f); }

    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
    test::ToolRuns m_runs{m_root.makeFolder(QStringLiteral("run"))};
    std::map<QString, std::map<QString, QByteArray>> m_original;
};

TEST_F(ConcurrentReadTest, TestPlanDuringAnAdjustLoadShowsTheProgramBeforeOrAfter)
{
    const QStringList adjust = {"adjust-load", "--program", "PA", "--old", "1", "--new", "2"};
    const QStringList plan = {"testplan", "--program", "PA"};
    restoreOriginals();
    const auto before = m_runs.run(plan);
    ASSERT_EQ(before.status, 0) << before.errors.toStdString();
    ASSERT_EQ(m_runs.run(adjust).status, 0);
    const auto after = m_runs.run(plan);
    ASSERT_EQ(after.status, 0) << after.errors.toStdString();
    ASSERT_NE(before.out, after.out) << "the change must show in the plan";

    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        restoreOriginals();
        const auto [w, r] = m_runs.together(adjust, plan);
        ASSERT_TRUE(appliedOrBusy(w)) << "round " << round << ": adjust-load " << w.status << ": " << w.errors.toStdString();
        ASSERT_TRUE(appliedOrBusy(r)) << "round " << round << ": testplan " << r.status << ": " << r.errors.toStdString();
        if (r.status == 0) {
            ASSERT_TRUE(r.out == before.out || r.out == after.out)
                << "round " << round << ": a plan neither before nor after the change:\n"
                << r.out.toStdString() << "\nbefore:\n" << before.out.toStdString() << "\nafter:\n"
                << after.out.toStdString();
        }
    }
}

TEST_F(ConcurrentReadTest, CrossingCombinesEndAsOneSerialOrder)
{
    // Each appends the other's last step and the one after it, which only
    // the other run adds: the order shows in the result, and so does a run
    // that read the other program before that one's change had ended.
    const QStringList aFromB = {"combine", "--into", "PA", "--from", "PB", "--steps", "24,25"};
    const QStringList bFromA = {"combine", "--into", "PB", "--from", "PA", "--steps", "30,31"};
    const auto none = serially({});
    const auto onlyA = serially({aFromB});
    const auto onlyB = serially({bFromA});
    const auto ab = serially({aFromB, bFromA});
    const auto ba = serially({bFromA, aFromB});
    ASSERT_NE(ab, ba);
    const auto wrote = [](const test::ToolRuns::Finished& f) { return f.status == 0 || f.status == kSomeCopied; };

    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        restoreOriginals();
        const auto [fa, fb] = m_runs.together(aFromB, bFromA);
        ASSERT_TRUE(wrote(fa) || busy(fa)) << "round " << round << ": " << fa.status << ": " << fa.errors.toStdString();
        ASSERT_TRUE(wrote(fb) || busy(fb)) << "round " << round << ": " << fb.status << ": " << fb.errors.toStdString();
        const auto now = tables();
        if (wrote(fa) && wrote(fb))
            ASSERT_TRUE(now == ab || now == ba) << "round " << round << ": both applied, in no serial order";
        else if (wrote(fa))
            ASSERT_TRUE(now == onlyA) << "round " << round << ": " << fb.errors.toStdString();
        else if (wrote(fb))
            ASSERT_TRUE(now == onlyB) << "round " << round << ": " << fa.errors.toStdString();
        else
            ASSERT_TRUE(now == none) << "round " << round;
        // No reader's marker or lock stays beside the tables.
        for (const auto& [program, original] : m_original)
            for (const auto& [name, bytes] : test::folderBytes(folder(program)))
                EXPECT_TRUE(original.count(name)) << "round " << round << ": " << name.toStdString();
    }
}

}  // namespace
}  // namespace korvix
