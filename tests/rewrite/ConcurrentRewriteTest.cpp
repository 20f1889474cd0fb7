#include "ProgramFiles.h"
#include "TestRoot.h"
#include "ToolRuns.h"
#include "tsdb/TestProgramCatalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace korvix {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Tables = std::pair<Rows, Rows>;  // Test_Step.DB, 4100_Func_DataValue.DB

const QStringList kAdjust = {"adjust-load", "--program", "P4", "--old", "1", "--new", "3"};
const QStringList kCombine = {"combine", "--into", "P4", "--from", "SRC", "--steps", "2"};
const QString kLockRefusal = QStringLiteral("is being changed by");

struct Pair {
    const char* name;
    QStringList first, second;
};

// Two runs of the real executable started together on one program, many
// times: each run applies fully or is refused with the lock message, and
// the program ends as one serial order of the runs that applied leaves it.
class ConcurrentRewriteTest : public testing::TestWithParam<Pair> {
protected:
    void SetUp() override
    {
        tsdb::BuildTestSystem(m_home, {{test::loadProgram(QStringLiteral("P4"), 3, 4, 2),
                                        test::loadProgram(QStringLiteral("SRC"), 3, 4, 2)},
                                       {}});
        test::setTestSystemHome(m_home);
        m_original = test::folderBytes(folder());
    }

    QString folder() const { return tsdb::ProgramFolder(m_home, QStringLiteral("P4")); }

    Tables tables() const
    {
        return {test::tableRows(folder(), QStringLiteral("Test_Step.DB")),
                test::tableRows(folder(), QStringLiteral("4100_Func_DataValue.DB"))};
    }

    void restoreOriginal() { test::restoreFolder(folder(), m_original); }

    std::unique_ptr<QProcess> start(const QStringList& arguments) const { return m_runs.start(arguments); }

    using Finished = test::ToolRuns::Finished;
    static Finished finish(QProcess& process) { return test::ToolRuns::finish(process); }

    // The program after the given runs one after the other.
    Tables serially(const std::vector<QStringList>& runs)
    {
        restoreOriginal();
        for (const QStringList& run : runs) {
            auto p = start(run);
            const Finished f = finish(*p);
            EXPECT_EQ(f.status, 0) << f.errors.toStdString();
        }
        return tables();
    }

    test::ScopedTestRoot m_root;
    QString m_home = m_root.makeFolder(QStringLiteral("home"));
    test::ToolRuns m_runs{m_root.makeFolder(QStringLiteral("run"))};
    std::map<QString, QByteArray> m_original;
};

TEST_P(ConcurrentRewriteTest, EachRunAppliesWhollyOrIsRefusedAndTheResultIsASerialOne)
{
    const QStringList& a = GetParam().first;
    const QStringList& b = GetParam().second;
    const Tables none = serially({});
    const Tables onlyA = serially({a});
    const Tables onlyB = serially({b});
    const Tables ab = serially({a, b});
    const Tables ba = serially({b, a});

    constexpr int kRounds = 20;
    int refusals = 0;
    for (int round = 0; round < kRounds; ++round) {
        restoreOriginal();
        auto first = start(a);
        auto second = start(b);
        const Finished fa = finish(*first);
        const Finished fb = finish(*second);
        for (const Finished* f : {&fa, &fb}) {
            ASSERT_TRUE(f->status == 0 || (f->status == 1 && f->errors.contains(kLockRefusal)))
                << "round " << round << ": status " << f->status << ": " << f->errors.toStdString();
            if (f->status != 0) {
                ++refusals;
                EXPECT_EQ(f->errors.count(QLatin1Char('\n')), 1) << "one line: " << f->errors.toStdString();
            }
        }
        const Tables now = tables();
        if (fa.status == 0 && fb.status == 0)
            EXPECT_TRUE(now == ab || now == ba) << "round " << round;
        else if (fa.status == 0)
            EXPECT_TRUE(now == onlyA) << "round " << round;
        else if (fb.status == 0)
            EXPECT_TRUE(now == onlyB) << "round " << round;
        else
            EXPECT_TRUE(now == none) << "round " << round;
        // Nothing of either run stays beside the tables.
        for (const auto& [name, bytes] : test::folderBytes(folder()))
            EXPECT_TRUE(m_original.count(name)) << "round " << round << ": " << name.toStdString();
    }
    // Not a requirement of each round, but runs started together must meet.
    RecordProperty("refusals", refusals);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrentRewriteTest,
                         testing::Values(Pair{"adjust_adjust", kAdjust, kAdjust},
                                         Pair{"combine_combine", kCombine, kCombine},
                                         Pair{"combine_adjust", kCombine, kAdjust}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvix
