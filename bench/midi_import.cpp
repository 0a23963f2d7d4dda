// A MIDI file made into a level, as the importer's worker thread does it: the small fixture of the tests, a file of
// one note a tick for three minutes and more, and a file of tens of thousands of notes struck at once (refused);
// and the dense file as the browser imports it, in slices of 4 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "app/PlayScreen.h"
#include "gameplay/SongImport.h"
#include "gameplay/SpawnNode.h"
#include "support/MidiWriter.h"

namespace {

using kf::testmidi::Be;
using kf::testmidi::Vlq;

std::string OneTrack(const std::string& body) {
    const std::string track = body + std::string("\x00\xFF\x2F\x00", 4);
    return "MThd" + Be(6, 4) + Be(0, 2) + Be(1, 2) + Be(96, 2) + "MTrk" + Be(static_cast<uint32_t>(track.size()), 4) + track;
}

// 49 000 notes, one a tick (about 5 ms apart at 120).
std::string Dense() {
    std::string body;
    for (int i = 0; i < 49000; ++i) {
        const char key = static_cast<char>(40 + i % 60);
        body += Vlq(1) + std::string{'\x90', key, '\x40'} + Vlq(0) + std::string{'\x80', key, '\x00'};
    }
    return OneTrack(body);
}

// 99 000 notes struck at once over nine channels, never released.
std::string AllAtOnce() {
    std::string body;
    for (int i = 0; i < 99000; ++i)
        body += Vlq(0) + std::string{static_cast<char>(0x90 | (i % 9)), static_cast<char>(21 + i % 87), '\x40'};
    return OneTrack(body);
}

std::string Fixture() {
    std::ifstream in(std::string(KF_SOURCE_DIR) + "/tests/fixtures/lantern-waltz.mid", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Run(benchmark::State& state, const std::string& bytes) {
    kf::songimport::Options o;
    o.sizeNode = kf::PlayLayout::kSizeNode;
    o.speed = static_cast<double>(kf::SpawnNode::kSpeedOriginal) / kf::PlayLayout::kScaleUI;
    for (auto _ : state) {
        kf::songimport::Imported s = kf::songimport::ImportBytes(bytes, "bench.mid", o);
        benchmark::DoNotOptimize(s.chart.tiles.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The browser's way: slices of steps while 4 ms last; the longest slice and the slices per import are reported.
void RunSliced(benchmark::State& state, const std::string& bytes) {
    kf::songimport::Options o;
    o.sizeNode = kf::PlayLayout::kSizeNode;
    o.speed = static_cast<double>(kf::SpawnNode::kSpeedOriginal) / kf::PlayLayout::kScaleUI;
    double longest = 0, slices = 0, steps = 0, longestStep = 0;
    for (auto _ : state) {
        kf::songimport::Job job(bytes, "bench.mid", o);
        while (!job.Done()) {
            const auto start = std::chrono::steady_clock::now();
            while (!job.Done() && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(4)) {
                const auto a = std::chrono::steady_clock::now();
                job.Step();
                longestStep = std::max(longestStep, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
                ++steps;
            }
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++slices;
        }
        kf::songimport::Imported s = job.Take();
        benchmark::DoNotOptimize(s.chart.tiles.data());
    }
    state.counters["longest_slice_ms"] = longest;
    state.counters["longest_step_ms"] = longestStep;
    state.counters["slices"] = benchmark::Counter(slices, benchmark::Counter::kAvgIterations);
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
}

void BM_ImportFixture(benchmark::State& state) { Run(state, Fixture()); }
void BM_ImportDenseSliced(benchmark::State& state) { RunSliced(state, Dense()); }
void BM_ImportDense(benchmark::State& state) { Run(state, Dense()); }
void BM_ImportAllAtOnce(benchmark::State& state) { Run(state, AllAtOnce()); }

BENCHMARK(BM_ImportFixture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAllAtOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDenseSliced)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
