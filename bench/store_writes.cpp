// Progress store: committed writes per second and reads per second on the real SQLite file.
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
