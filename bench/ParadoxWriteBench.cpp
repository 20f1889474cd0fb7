// Write throughput of the Paradox writer: a new keyed table shaped like a
// test program's parameter table, and a rewrite of it with the same rows.
#include "tsdb/paradox/TableHeader.h"
#include "tsdb/paradox/TableWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using namespace korvix::px;
namespace fs = std::filesystem;

TableDefinition parameterTable()
{
    TableDefinition definition;
    definition.fields = {{"Test Step Index", FieldType::Long, 4}, {"Show_Page", FieldType::Long, 4},
                   {"Show_Page_Index", FieldType::Long, 4}, {"Row", FieldType::Long, 4},
                   {"Parameter Name", FieldType::Alpha, 40}, {"Load No", FieldType::Long, 4},
                   {"Value", FieldType::Alpha, 40}};
    definition.keyFieldCount = 4;
    return definition;
}

std::vector<Record> parameterRows(int count)
{
    std::vector<Record> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({Value::ofInteger(i / 1000), Value::ofInteger(i / 100 % 10), Value::ofInteger(i / 10 % 10),
                        Value::ofInteger(i % 10), Value::ofText("Vdc_Max_" + std::to_string(i % 37)),
                        Value::ofInteger(i % 8 + 1), Value::ofText(std::to_string(i * 0.25))});
    return rows;
}

struct Scratch {
    Scratch() : dir(fs::temp_directory_path() / ("korvix-bench-" + std::to_string(::getpid())))
    {
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    fs::path dir;
};

void bmCreateKeyedTable(benchmark::State& state)
{
    Scratch scratch;
    const TableDefinition definition = parameterTable();
    const std::vector<Record> rows = parameterRows(static_cast<int>(state.range(0)));
    const WriteTarget target{scratch.dir / "t.db", scratch.dir / "t.px"};
    for (auto _ : state)
        createTable(definition, rows, target);
    const auto bytes = fs::file_size(target.db) + fs::file_size(target.px);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void bmRewriteKeyedTable(benchmark::State& state)
{
    Scratch scratch;
    const std::vector<Record> rows = parameterRows(static_cast<int>(state.range(0)));
    const fs::path original = scratch.dir / "orig.db";
    createTable(parameterTable(), rows, {original, scratch.dir / "orig.px"});
    const WriteTarget target{scratch.dir / "new.db", scratch.dir / "new.px"};
    for (auto _ : state)
        rewriteTable(original, rows, target);
    const auto bytes = fs::file_size(target.db) + fs::file_size(target.px);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(bmCreateKeyedTable)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(bmRewriteKeyedTable)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);
