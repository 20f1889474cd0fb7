// Reading a wide table: the first records must cost the same whatever the
// table's length (the reader streams), and a full read is compared in MB/s
// with pxlib reading the same file.
#include "tsdb/paradox/TableReader.h"
#include "tsdb/paradox/TableWriter.h"

extern "C" {
#include <paradox.h>
}

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using namespace korvix::px;

// 255 columns of the common kinds, `records` rows; written once per size by our writer.
const std::filesystem::path& wideTable(int records)
{
    static std::map<int, std::filesystem::path> made;
    auto it = made.find(records);
    if (it != made.end())
        return it->second;
    struct Scratch {
        std::filesystem::path path;
        Scratch()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "korvix-bench-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                std::abort();
            path = pattern;
        }
        ~Scratch() { std::filesystem::remove_all(path); }
    };
    static const Scratch scratch;
    const auto& dir = scratch.path;
    std::vector<Field> fields;
    for (int i = 0; i < 255; ++i) {
        const std::string name = "F" + std::to_string(i);
        switch (i % 5) {
        case 0: fields.push_back({name, FieldType::Long, 4}); break;
        case 1: fields.push_back({name, FieldType::Number, 8}); break;
        case 2: fields.push_back({name, FieldType::Alpha, 8}); break;
        case 3: fields.push_back({name, FieldType::Short, 2}); break;
        default: fields.push_back({name, FieldType::Date, 4}); break;
        }
    }
    std::vector<Record> rows;
    rows.reserve(std::size_t(records));
    for (int r = 0; r < records; ++r) {
        Record row;
        for (int i = 0; i < 255; ++i) {
            switch (i % 5) {
            case 0: row.push_back(Value::ofInteger(r * 255 + i)); break;
            case 1: row.push_back(Value::ofReal(r * 0.5 + i)); break;
            case 2: row.push_back(Value::ofText("v" + std::to_string(r % 9999))); break;
            case 3: row.push_back(Value::ofInteger(i)); break;
            default: {
                Value d;
                d.kind = Value::Kind::Date;
                d.integer = 736695 + r % 3000;
                row.push_back(d);
            }
            }
        }
        rows.push_back(std::move(row));
    }
    const auto file = dir / ("wide" + std::to_string(records) + ".db");
    TableDefinition definition;
    definition.fields = std::move(fields);
    createTable(definition, rows, {file, {}});
    return made.emplace(records, file).first->second;
}

void BM_FirstRecords(benchmark::State& state)
{
    const auto& file = wideTable(int(state.range(0)));
    Record r;
    for (auto _ : state) {
        auto reader = TableReader::open(file);
        for (int i = 0; i < 30 && reader->next(r); ++i)
            benchmark::DoNotOptimize(r.data());
    }
    state.SetLabel("first 30 of " + std::to_string(state.range(0)));
}
BENCHMARK(BM_FirstRecords)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_WholeTable(benchmark::State& state)
{
    const auto& file = wideTable(int(state.range(0)));
    Record r;
    for (auto _ : state) {
        auto reader = TableReader::open(file);
        while (reader->next(r))
            benchmark::DoNotOptimize(r.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(file)));
}
BENCHMARK(BM_WholeTable)->Arg(5000)->Unit(benchmark::kMillisecond);

// pxlib decoding every value of the same file (no text formatting).
void BM_WholeTablePxlib(benchmark::State& state)
{
    const auto& file = wideTable(int(state.range(0)));
    for (auto _ : state) {
        FILE* fp = std::fopen(file.c_str(), "rb");
        pxdoc_t* doc = PX_new();
        if (!fp || !doc || PX_open_fp(doc, fp) < 0) {
            state.SkipWithError("pxlib cannot open the table");
            break;
        }
        PX_set_targetencoding(doc, "UTF-8");
        const int n = PX_get_num_records(doc);
        const int fields = PX_get_num_fields(doc);
        for (int i = 0; i < n; ++i) {
            pxval_t** values = PX_retrieve_record(doc, i);
            if (!values)
                break;
            for (int f = 0; f < fields; ++f) {
                if (values[f]->type == pxfAlpha && values[f]->value.str.val)
                    doc->free(doc, values[f]->value.str.val);
                doc->free(doc, values[f]);
            }
            doc->free(doc, values);
        }
        PX_close(doc);
        PX_delete(doc);
        std::fclose(fp);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(file)));
}
BENCHMARK(BM_WholeTablePxlib)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
