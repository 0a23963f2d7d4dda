// Delay from a one-shot's play call to its first non-zero sample, on SDL's disk audio driver, for a note (the game's
// own mixer) and an effect (a mixer channel). Two measures: through the device's mix tap, the wall time from the call
// to the buffer that carries the first sample plus that sample's offset in it (what the player hears, less the
// device's fixed output delay); and the samples of the stream between its position at the call and the first
// non-zero one. Calls land at random phases of the buffer. Run by hand:
//   build/release/bench/kf_bench_sdl_audio_latency [TRIALS]
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "platform/Resources.h"
#include "platform/sdl/SdlAudio.h"

namespace {

void WriteClick(const std::filesystem::path& file) {
    // 50 ms at a constant level: loud from its first sample.
    const uint32_t frames = 2400;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4); u32(36 + frames * 2); out.write("WAVE", 4);
    out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
    out.write("data", 4); u32(frames * 2);
    std::vector<int16_t> data(frames, 8000);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
}

void WaitFor(const kf::SdlAudio& a, uint64_t frame) {
    for (int i = 0; i < 5000 && a.FramesMixed() < frame; ++i) SDL_Delay(1);
}

// Armed by the game's thread just before a call; the tap notes the first buffer with sound after it.
struct Probe {
    std::atomic<bool> armed{false};
    std::atomic<Uint64> heardAt{0};   // performance counter when that buffer was mixed
    std::atomic<int> offset{-1};      // frame of the first non-zero sample in it
    std::atomic<uint64_t> frame{0};   // and its position in the stream, as FramesMixed counts it
    const kf::SdlAudio* audio = nullptr;
    int bytesPerFrame = 4;
    static void Tap(void* user, const uint8_t* stream, int len) {
        auto* p = static_cast<Probe*>(user);
        if (!p->armed.load(std::memory_order_acquire)) return;
        const auto* s = reinterpret_cast<const int16_t*>(stream);
        const int samples = len / 2;
        for (int i = 0; i < samples; ++i)
            if (s[i] != 0) {
                p->offset.store(i * 2 / p->bytesPerFrame);
                p->frame.store(p->audio->FramesMixed() + static_cast<uint64_t>(i * 2 / p->bytesPerFrame));
                p->heardAt.store(SDL_GetPerformanceCounter());
                p->armed.store(false, std::memory_order_release);
                return;
            }
    }
};

struct Result {
    std::vector<double> tapMs;         // call to first sample, wall time through the tap
    std::vector<uint64_t> samples;     // stream position at the call to the first sample
};

Result Run(kf::SdlAudio& audio, const kf::AudioClip& clip, int trials, Probe& probe, std::mt19937& rng) {
    Result r;
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const double rate = audio.Frequency();
    std::uniform_int_distribution<int> phaseUs(0, 6000);
    for (int i = 0; i < trials; ++i) {
        // A random phase of the buffer: busy-wait a random number of microseconds after a callback.
        const uint64_t mark = audio.FramesMixed();
        while (audio.FramesMixed() == mark) {}
        const Uint64 until = SDL_GetPerformanceCounter() + static_cast<Uint64>(phaseUs(rng) * freq / 1e6);
        while (SDL_GetPerformanceCounter() < until) {}
        probe.offset.store(-1);
        probe.armed.store(true, std::memory_order_release);
        const uint64_t callFrame = audio.FramesMixed();
        const Uint64 call = SDL_GetPerformanceCounter();
        audio.PlayOneShot(1, clip, 1.f);
        for (int w = 0; w < 1000 && probe.armed.load(std::memory_order_acquire); ++w) SDL_Delay(1);
        if (!probe.armed.load() && probe.offset.load() >= 0) {
            const double heard = static_cast<double>(probe.heardAt.load() - call) / freq * 1000.0;
            r.tapMs.push_back(heard + probe.offset.load() / rate * 1000.0);
            r.samples.push_back(probe.frame.load() - callFrame);
        }
        probe.armed.store(false);
        audio.Stop(1);
        WaitFor(audio, audio.FramesMixed() + 3072);   // the 50 ms click has ended: silence before the next call
    }
    return r;
}

template <class T>
T At(const std::vector<T>& sorted, double q) {
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5))];
}

void Print(const char* what, std::vector<double> ms, double bufferMs) {
    if (ms.empty()) {
        std::printf("%s: nothing heard\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s, %zu calls, call to first sample through the tap:\n", what, ms.size());
    std::printf("  median %.2f ms (%.2f buffers)  p99 %.2f ms (%.2f buffers)  max %.2f ms (%.2f buffers)\n", At(ms, 0.5),
                At(ms, 0.5) / bufferMs, At(ms, 0.99), At(ms, 0.99) / bufferMs, ms.back(), ms.back() / bufferMs);
}

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const auto dir = std::filesystem::temp_directory_path() / ("kf-bench-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "sfx");
    std::filesystem::create_directories(dir / "SoundNotes");
    WriteClick(dir / "sfx" / "Click.wav");
    WriteClick(dir / "SoundNotes" / "Click.wav");
    const auto output = dir / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

    Result note, effect;
    int buffer = 0, frequency = 0;
    {
        kf::SdlAudio audio;
        if (!audio.Ok() || audio.DriverName() != "disk") {
            std::fprintf(stderr, "the disk audio driver did not open\n");
            return 1;
        }
        buffer = audio.BufferFrames();
        frequency = audio.Frequency();
        kf::Resources resources(dir);
        auto clips = audio.LoadAll(resources, {"SoundNotes/Click", "sfx/Click"});
        if (!clips[0] || !clips[1] || !kf::SdlAudio::IsMixedByGame(*clips[0])) {
            std::fprintf(stderr, "the clips did not load as a note and an effect\n");
            return 1;
        }
        Probe probe;
        probe.bytesPerFrame = 2 * audio.OutputChannels();
        probe.audio = &audio;
        audio.SetMixTap(&Probe::Tap, &probe);
        WaitFor(audio, 4800);
        std::mt19937 rng(7);
        note = Run(audio, *clips[0], trials, probe, rng);
        effect = Run(audio, *clips[1], trials, probe, rng);
        audio.SetMixTap(nullptr, nullptr);
    }
    std::filesystem::remove_all(dir);

    const double bufferMs = 1000.0 * buffer / frequency;
    std::printf("device: %d Hz, buffer %d frames (%.2f ms); disk driver\n", frequency, buffer, bufferMs);
    Print("note (own mixer)", note.tapMs, bufferMs);
    Print("effect (mixer channel)", effect.tapMs, bufferMs);
    for (const auto* r : {&note, &effect}) {
        std::vector<uint64_t> delays = r->samples;
        if (delays.empty()) continue;
        std::sort(delays.begin(), delays.end());
        std::printf("%s, in samples of the stream after its position at the call: median %llu, p99 %llu, max %llu\n",
                    r == &note ? "note" : "effect", static_cast<unsigned long long>(At(delays, 0.5)),
                    static_cast<unsigned long long>(At(delays, 0.99)), static_cast<unsigned long long>(delays.back()));
    }
    return 0;
}
