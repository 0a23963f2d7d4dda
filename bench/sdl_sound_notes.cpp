// The note samples through the real mixer: time and memory to load all 87 at start (as SfxManager does), and the
// delay from PlaySoundNotes to the first non-zero sample of the mixed stream on SDL's disk audio driver, counted in
// samples of that stream (the disk driver paces itself in whole milliseconds, so its wall clock drifts).
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/ProgressStore.h"
#include "platform/sdl/SdlAudio.h"
#include "shell/SfxManager.h"

namespace {

// Reads the kernel's VmRSS line for this process. The prefix is six characters long, and atol
// skips the blanks after it and stops at the unit, so "VmRSS:   5120 kB" gives 5120. Without such
// a line the result is 0.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Polls about once a millisecond and gives up after 5000 polls, so a stalled stream cannot hang
// the run. The caller is not told which of the two ended the wait.
void WaitFor(const kf::SdlAudio& a, uint64_t frame) {
    for (int i = 0; i < 5000 && a.FramesMixed() < frame; ++i) SDL_Delay(1);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and is raised to 1. The default plays each of the 87
    // notes once.
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 87;
    const auto output = std::filesystem::temp_directory_path() / ("kf-bench-notes-" + std::to_string(getpid()) + ".raw");
    // Both variables must be set before the audio object below opens its device, since SDL reads
    // them then.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

    std::vector<uint64_t> calls;
    int frequency = 0, buffer = 0;
    double loadMs = 0;
    long loadKiB = 0;
    size_t decodedBytes = 0;
    size_t loaded = 0;
    {
        // Lives in its own block so that it is destroyed before the output file is read back.
        kf::SdlAudio audio;
        if (!audio.Ok() || audio.DriverName() != "disk") {
            std::fprintf(stderr, "the disk audio driver did not open\n");
            return 1;
        }
        frequency = audio.Frequency();
        buffer = audio.BufferFrames();
        kf::MemoryStore store;
        kf::AppServices app;
        kf::EngineServices services;
        services.assets = KF_ASSETS_DIR;
        services.store = &store;
        services.audio = &audio;
        services.app = &app;
        kf::Engine engine(services);
        kf::GameObject* o = engine.CreateRoot("SfxManager", false);
        auto* sfx = o->AddComponent<kf::SfxManager>();
        // The source is assigned before SetActive, so the component already has it when the step
        // below runs its Start.
        sfx->aSource = o->AddComponent<kf::AudioSource>();
        o->SetActive(true);

        const long before = ResidentKiB();
        const auto start = std::chrono::steady_clock::now();
        engine.Step(1.f / 60.f);   // Start: the 87 samples are decoded into memory
        loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        loadKiB = ResidentKiB() - before;
        decodedBytes = audio.DecodedBytes();
        loaded = static_cast<size_t>(std::count_if(sfx->lstSoundNotes.begin(), sfx->lstSoundNotes.end(), [](auto& c) { return c != nullptr; }));

        WaitFor(audio, 4800);
        // A fixed seed repeats the same series of 0 to 6 ms pauses in each run, while the pauses
        // shift the calls against the mixer's buffers.
        srand(11);
        for (int i = 0; i < trials; ++i) {
            SDL_Delay(static_cast<Uint32>(rand() % 7));
            calls.push_back(audio.FramesMixed());
            // Trial 0 plays 21, trial 86 plays 107, and trial 87 wraps round to 21.
            sfx->PlaySoundNotes(21 + i % 87);
            WaitFor(audio, calls.back() + 2048);
            audio.Stop(sfx->aSource->Id());
            // Leaves a stretch of silence after the stop. A tail still ringing at the next call
            // would be taken for that call's note.
            WaitFor(audio, audio.FramesMixed() + 2048);
        }
    }
    std::ifstream in(output, std::ios::binary);
    // One entry per 4-byte frame of two 16-bit samples, so an index here compares directly with a
    // FramesMixed value.
    std::vector<int16_t> left;
    int16_t v[2];
    while (in.read(reinterpret_cast<char*>(v), 4)) left.push_back(v[0]);
    std::filesystem::remove(output);
    std::vector<uint64_t> delays;
    for (uint64_t call : calls) {
        // A call at frame 10000 whose first non-zero sample is at 10512 gives a delay of 512.
        uint64_t i = call;
        while (i < left.size() && left[i] == 0) ++i;
        if (i < left.size()) delays.push_back(i - call);
    }
    std::printf("loaded %zu of 87 note samples in %.1f ms, resident memory +%.1f MB, decoded samples %.2f MB\n", loaded, loadMs,
                loadKiB / 1024.0, static_cast<double>(decodedBytes) / (1024.0 * 1024.0));
    if (delays.empty()) {
        std::fprintf(stderr, "no note reached the output\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    // Frames to milliseconds: 512 at 48000 Hz is 10.67 ms.
    const auto ms = [&](double f) { return 1000.0 * f / frequency; };
    std::printf("device: %d Hz, buffer %d frames; %zu of %d notes reached the output\n", frequency, buffer, delays.size(), trials);
    std::printf("PlaySoundNotes to first non-zero sample: min %llu, median %llu, max %llu samples (max %.2f ms)\n",
                static_cast<unsigned long long>(delays.front()), static_cast<unsigned long long>(delays[delays.size() / 2]),
                static_cast<unsigned long long>(delays.back()), ms(static_cast<double>(delays.back())));
    return 0;
}
