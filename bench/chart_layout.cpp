// Laying out a chart of 10,000 tiles: the game's whole read (Base64 -> JSON -> checked chart -> tiles), its parts,
// and parsing the same JSON alone for comparison. Run: build/bench/kf_bench_chart_layout
#include <benchmark/benchmark.h>

#include "gameplay/ChartReader.h"
#include "platform/Base64.h"
#include "platform/Json.h"

namespace {

// A song-like chart: plain taps, chords, quick pairs (doubles) and held tiles, 10,000 tiles in all.
std::string MakeChartJson(int tiles) {
    kf::Chart c;
    c.bpm = 120;
    c.tickPerTile = 480;
    c.author = "bench";
    int32_t t = 0;
    for (int i = 0; i < tiles; ++i) {
        kf::ChartEntry e;
        e.start = t;
        // Kinds repeat every eight tiles, seven of 480 ticks and one of 960, so a cycle spans 4320
        // ticks and 10,000 tiles end at 5,400,000, well within int32_t.
        const int kind = i % 8;
        e.duration = kind == 7 ? 960 : 480;
        e.notes.push_back({60 + i % 12, 0});
        if (kind == 2) e.notes.push_back({64 + i % 5, 0});            // chord
        // The second value is an absolute tick, not an offset: at i = 4, t is 1920 and the note
        // gets 2130, inside a tile that ends at 2400.
        if (kind == 4 || kind == 5) e.notes.push_back({67, t + 210}); // quick pair
        c.tiles.push_back(std::move(e));
        // Must match the duration set above, so that tiles follow each other without gap or
        // overlap.
        t += kind == 7 ? 960 : 480;
    }
    return kf::ChartToJson(c).dump();
}

const std::string& Json10k() {
    // Built on the first call and then kept, so every benchmark here works on identical text.
    static const std::string s = MakeChartJson(10000);
    return s;
}

kf::ChartLayoutInput Input() {
    kf::ChartLayoutInput in;
    in.sizeNode = 300;
    return in;
}

void BM_ParseJsonOnly(benchmark::State& state) {
    for (auto _ : state) {
        kf::Json doc = kf::Json::parse(Json10k());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Json10k().size()));
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond);

void BM_LayOutOnly(benchmark::State& state) {
    // Parsed before the loop, which leaves only the layout in the timing.
    const kf::Chart chart = kf::ChartReader::FromJsonText(Json10k()).chart;
    const auto in = Input();
    for (auto _ : state) {
        kf::ChartRead r = kf::ChartReader::LayOut(chart, in);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LayOutOnly)->Unit(benchmark::kMillisecond);

// Parses afresh in each pass; the excess over BM_LayOutOnly is the cost of turning text into a
// checked chart.
void BM_JsonTextToTiles(benchmark::State& state) {
    const auto in = Input();
    for (auto _ : state) {
        kf::ChartParse p = kf::ChartReader::FromJsonText(Json10k());
        kf::ChartRead r = kf::ChartReader::LayOut(p.chart, in);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_JsonTextToTiles)->Unit(benchmark::kMillisecond);

void BM_ResourceToTiles(benchmark::State& state) {
    // Encoding stays outside the loop; only the read is timed.
    const std::string resource = kf::Base64Encode(Json10k());
    const auto in = Input();
    for (auto _ : state) {
        kf::ChartRead r = kf::ChartReader::ReadText(resource, "bench", in);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ResourceToTiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
