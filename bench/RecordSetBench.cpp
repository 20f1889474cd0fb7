// Through SQL against the codec alone: the first 30 rows of a 255-column log
// table must cost the same at any row count, and the SQL layer should add
// little over the codec; a condition that keeps few rows costs less than
// decoding the whole table. Also one committed rewrite of a 10 000-row
// parameter table.
#include "bench/BenchHome.h"
#include "tsdb/Connection.h"
#include "tsdb/RecordSet.h"
#include "tsdb/TestProgramCatalogue.h"
#include "tsdb/TestSystemBuilder.h"
#include "tsdb/paradox/TableReader.h"

#include <benchmark/benchmark.h>

#include <QDir>

using namespace korvix;
using namespace korvix::tsdb;

namespace {

struct Fixture : bench::BenchHome {
    Fixture()
    {
        TestSystemDescription description;
        ProgramDescription program;
        program.name = QStringLiteral("BIG");
        program.steps.push_back(StepDescription{QStringLiteral("HOLD UP TEST"), QString()});
        for (int i = 0; i < 10000; ++i)
            program.parameters.push_back({i / 100 + 1, i / 100 + 1, i % 100, 0, QStringLiteral("IR%1").arg(i % 7), i % 5,
                                          QString::number(i * 0.25)});
        description.programs.push_back(std::move(program));
        QStringList columns;
        for (int c = 0; c < 255; ++c)
            columns << QStringLiteral("Vo_1_%1_%2").arg(c / 12 + 1).arg(c % 12 + 1);
        for (int rows : {1000, 5000}) {
            LogTableDescription log;
            log.program = QStringLiteral("W%1").arg(rows);
            log.day = QDate(2024, 1, 1);
            log.columns = columns;
            for (int r = 0; r < rows; ++r) {
                std::vector<QVariant> row;
                for (int c = 0; c < 255; ++c)
                    row.push_back(5.0 + 0.001 * ((r * 31 + c) % 97));
                log.rows.push_back(std::move(row));
            }
            description.logs.push_back(std::move(log));
        }
        BuildTestSystem(home, description);
    }
    QString table(int rows) const { return QStringLiteral("W%1_20240101_1").arg(rows); }
    std::filesystem::path file(int rows) const
    {
        return (QDir(LogFolder(home)).filePath(table(rows) + QStringLiteral(".db"))).toStdString();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// `tail` follows "select * from <table>".
void readThroughSql(benchmark::State& state, const QString& tail)
{
    const int rows = int(state.range(0));
    const QString sql = QStringLiteral("select * from [%1]%2").arg(fixture().table(rows), tail);
    for (auto _ : state) {
        Connection c;
        c.openParadoxFolder(LogFolder(fixture().home));
        RecordSet rs;
        rs.open(sql, c);
        benchmark::DoNotOptimize(rs.recordCount());
    }
}

void readThroughCodec(benchmark::State& state, bool first30)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        auto reader = px::TableReader::open(fixture().file(rows));
        px::Record r;
        int n = 0;
        while ((!first30 || n < 30) && reader->next(r))
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

void BM_SqlFirst30Rows(benchmark::State& s) { readThroughSql(s, QStringLiteral(" limit 30")); }
void BM_CodecFirst30Rows(benchmark::State& s) { readThroughCodec(s, true); }
void BM_SqlWholeTable(benchmark::State& s) { readThroughSql(s, QString()); }
// A job's usual query: every column of the few rows a condition on one
// column selects; for the rows it drops only that column is decoded.
void BM_SqlFewRowsOfWholeTable(benchmark::State& s) { readThroughSql(s, QStringLiteral(" where [Vo_1_1_1] > 5.0955")); }
void BM_CodecWholeTable(benchmark::State& s) { readThroughCodec(s, false); }

BENCHMARK(BM_SqlFirst30Rows)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodecFirst30Rows)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqlWholeTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecWholeTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlFewRowsOfWholeTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CommittedRewrite10000Rows(benchmark::State& state)
{
    const QString folder = ProgramFolder(fixture().home, QStringLiteral("BIG"));
    for (auto _ : state) {
        Connection c;
        c.openParadoxFolder(folder);
        c.beginTransaction();
        c.execute(QStringLiteral("DELETE FROM [4100_Func_DataValue.DB] WHERE [Test Step Index] = 1 AND [Show_Page_Index] = 0"));
        c.execute(QStringLiteral("INSERT INTO [4100_Func_DataValue.DB] VALUES (1, 1, 0, 0, 'IR0', 0, '0')"));
        c.commitTransaction();
    }
}
BENCHMARK(BM_CommittedRewrite10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
