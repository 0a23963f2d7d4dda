// Progress store: committed writes per second, alone and in batches, and reads per second on the real SQLite file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/ProgressStore.h"

namespace {

std::filesystem::path TempFile() {
    char tmpl[] = "/tmp/keyfall-bench-XXXXXX";
    return std::filesystem::path(mkdtemp(tmpl)) / "progress.db";
}

void StoreWrite(benchmark::State& state) {
    const auto file = TempFile();
    kf::SqliteStore store(file);
    int i = 0;
    for (auto _ : state) {
        store.SetInt("KEY_LEVEL_HIGHTSCORE" + std::to_string(i % 64), i);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(StoreWrite)->Unit(benchmark::kMicrosecond);

// A batch of writes committed together, as the migration and the end-of-game rule make them; items are writes.
void StoreBatchWrite(benchmark::State& state) {
    const auto file = TempFile();
    kf::SqliteStore store(file);
    const auto perBatch = static_cast<int>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        kf::ProgressStore::Batch batch(store);
        for (int k = 0; k < perBatch; ++k, ++i) store.SetInt("KEY_LEVEL_HIGHTSCORE" + std::to_string(i % 64), i);
    }
    state.SetItemsProcessed(state.iterations() * perBatch);
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(StoreBatchWrite)->Arg(2)->Arg(16)->Unit(benchmark::kMicrosecond);

void StoreRead(benchmark::State& state) {
    const auto file = TempFile();
    kf::SqliteStore store(file);
    for (int k = 0; k < 64; ++k) store.SetInt("KEY_LEVEL" + std::to_string(k), k);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("KEY_LEVEL" + std::to_string(i++ % 64)));
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(StoreRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
