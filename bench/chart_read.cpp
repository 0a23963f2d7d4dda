// Reading a 10,000-tile chart end to end (resource text in memory -> the tiles of a game), and its split: Base64,
// the UTF-8 check, the JSON read into a checked chart, the layout. Run: build/release/bench/kf_bench_chart_read
#include <benchmark/benchmark.h>

#include "gameplay/ChartReader.h"
#include "platform/Base64.h"
#include "platform/Log.h"

namespace {

// Shaped like the shipped songs: taps, chords, quick pairs (doubles) and held tiles, with an author line, as the
// song builder writes it (compact JSON, keys in order).
std::string MakeChartJson(int tiles) {
    kf::Chart c;
    c.bpm = 96;
    c.tickPerTile = 480;
    c.author = "Traditional, arranged for Keyfall";
    int32_t t = 0;
    for (int i = 0; i < tiles; ++i) {
        kf::ChartEntry e;
        e.start = t;
        const int kind = i % 8;
        e.duration = kind == 7 ? 1440 : 480;
        e.notes.push_back({48 + i % 24, 0});
        if (kind == 2) e.notes.push_back({55 + i % 7, 0});            // chord
        if (kind == 4 || kind == 5) e.notes.push_back({67, t + 210}); // quick pair: a double
        if (kind == 7) e.notes.push_back({60, t + 480});              // a held tile's second note
        t += e.duration;
        c.tiles.push_back(std::move(e));
    }
    return kf::ChartToJson(c).dump();
}

const std::string& Json10k() {
    static const std::string s = MakeChartJson(10000);
    return s;
}

const std::string& Resource10k() {
    static const std::string s = kf::Base64Encode(Json10k());
    return s;
}

kf::ChartLayoutInput Input() {
    kf::ChartLayoutInput in;
    in.sizeNode = 320;
    unsigned draw = 7;
    in.range = [draw](int lo, int hi) mutable {
        draw = draw * 1103515245u + 12345u;
        return lo + static_cast<int>((draw >> 16) % static_cast<unsigned>(hi - lo));
    };
    return in;
}

void BM_EndToEnd(benchmark::State& state) {
    const auto in = Input();
    for (auto _ : state) {
        kf::ChartRead r = kf::ChartReader::ReadText(Resource10k(), "bench", in);
        if (!r.Ok()) state.SkipWithError(r.problem.reason.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Resource10k().size()));
}
BENCHMARK(BM_EndToEnd)->Unit(benchmark::kMillisecond);

void BM_Base64(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = kf::Base64Decode(Resource10k());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Resource10k().size()));
}
BENCHMARK(BM_Base64)->Unit(benchmark::kMillisecond);

void BM_Utf8Check(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kf::IsValidUtf8(Json10k()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Json10k().size()));
}
BENCHMARK(BM_Utf8Check)->Unit(benchmark::kMillisecond);

// The JSON text to a checked chart (includes the UTF-8 check).
void BM_Parse(benchmark::State& state) {
    for (auto _ : state) {
        kf::ChartParse p = kf::ChartReader::FromJsonText(Json10k());
        if (!p.Ok()) state.SkipWithError(p.problem.reason.c_str());
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Json10k().size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_LayOut(benchmark::State& state) {
    const kf::Chart chart = kf::ChartReader::FromJsonText(Json10k()).chart;
    const auto in = Input();
    for (auto _ : state) {
        kf::ChartRead r = kf::ChartReader::LayOut(chart, in);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LayOut)->Unit(benchmark::kMillisecond);

// A broken chart costs one log line; the fault is in the last entry, so the whole text is read first.
void BM_EndToEndFaultAtTheEnd(benchmark::State& state) {
    std::string json = Json10k();
    const auto at = json.rfind("\"id\":");
    json.replace(at, 5, "\"ix\":");
    const std::string resource = kf::Base64Encode(json);
    const auto in = Input();
    kf::Log::SetEcho(false);
    for (auto _ : state) {
        kf::ChartRead r = kf::ChartReader::ReadText(resource, "bench", in);
        if (r.Ok()) state.SkipWithError("the broken chart was read");
        benchmark::DoNotOptimize(r);
    }
    kf::Log::SetEcho(true);
}
BENCHMARK(BM_EndToEndFaultAtTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
