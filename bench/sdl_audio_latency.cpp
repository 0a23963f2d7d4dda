// Delay from a one-shot's play call to its first non-zero sample in the mixed stream, on SDL's disk audio driver
// (what the device would play is written to a file). Counted in samples of the stream, not in wall-clock time: the
// disk driver paces itself in whole milliseconds. Prints one line per figure.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Log.h"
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

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const auto dir = std::filesystem::temp_directory_path() / ("kf-bench-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "sfx");
    WriteClick(dir / "sfx" / "Click.wav");
    const auto output = dir / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

    std::vector<uint64_t> calls;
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
        auto click = audio.Load(resources, "sfx/Click");
        WaitFor(audio, 4800);
        srand(7);
        for (int i = 0; i < trials; ++i) {
            // Calls land at different points between the device's callbacks.
            SDL_Delay(static_cast<Uint32>(rand() % 7));
            calls.push_back(audio.FramesMixed());
            audio.PlayOneShot(1, *click, 1.f);
            WaitFor(audio, calls.back() + 1024);
            audio.Stop(1);
            WaitFor(audio, audio.FramesMixed() + 1024);   // silence between trials
        }
    }
    std::ifstream in(output, std::ios::binary);
    std::vector<int16_t> left;
    int16_t v[2];
    while (in.read(reinterpret_cast<char*>(v), 4)) left.push_back(v[0]);
    std::vector<uint64_t> delays;
    for (uint64_t call : calls) {
        uint64_t i = call;
        while (i < left.size() && left[i] == 0) ++i;
        if (i < left.size()) delays.push_back(i - call);
    }
    std::filesystem::remove_all(dir);
    if (delays.empty()) {
        std::fprintf(stderr, "no one-shot reached the output\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    const auto ms = [&](double frames) { return 1000.0 * frames / frequency; };
    std::printf("device: %d Hz, buffer %d frames (%.2f ms)\n", frequency, buffer, ms(buffer));
    std::printf("trials: %zu of %d reached the output\n", delays.size(), trials);
    std::printf("delay from the play call to the first non-zero sample, in samples of the mixed stream:\n");
    std::printf("  min %llu (%.2f ms)  median %llu (%.2f ms)  max %llu (%.2f ms)\n",
                static_cast<unsigned long long>(delays.front()), ms(static_cast<double>(delays.front())),
                static_cast<unsigned long long>(delays[delays.size() / 2]), ms(static_cast<double>(delays[delays.size() / 2])),
                static_cast<unsigned long long>(delays.back()), ms(static_cast<double>(delays.back())));
    std::printf("  plus the buffer being played when the call comes: at most %d frames (%.2f ms)\n", buffer, ms(buffer));
    std::printf("worst case: %llu frames (%.2f ms); target one buffer of 256 frames (5.33 ms)\n",
                static_cast<unsigned long long>(delays.back() + static_cast<uint64_t>(buffer)),
                ms(static_cast<double>(delays.back() + static_cast<uint64_t>(buffer))));
    return 0;
}
