// The floors the game's own figures are set beside, measured on this machine in this run: a memcpy of a whole frame
// (4 bytes a pixel) at 1080 x 1920 and 2160 x 3840, a minimal SDL program's start (SDL's video and audio, a window
// with its renderer, an audio device, the first picture presented; a fresh process each time, on the video driver
// of the environment) and one period of the game's own sound device. Prints "table:" rows for bench/perf_table.sh.
//   build/release/bench/kf_bench_sdl_floors [RUNS]          (default 7 starts)
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/Log.h"
#include "platform/sdl/SdlAudio.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median of copying a w x h frame from one buffer to another, both already touched.
double MemcpyMs(int w, int h) {
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        from[static_cast<size_t>(i) % bytes] = static_cast<unsigned char>(i);
        const auto a = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
        if (to[static_cast<size_t>(i) % bytes] != static_cast<unsigned char>(i)) std::abort();
    }
    return Median(ms);
}

// The minimal program: from the parent's fork (KF_BENCH_T0_NS) to its first picture presented, in ms on stdout.
int MinimalChild() {
    const char* t0env = std::getenv("KF_BENCH_T0_NS");
    const int64_t t0 = t0env ? std::atoll(t0env) : NowNs();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 450, 800, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!renderer || !device) return 1;
    SDL_PauseAudioDevice(device, 0);
    SDL_SetRenderDrawColor(renderer, 40, 60, 120, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    std::printf("%.3f\n", static_cast<double>(NowNs() - t0) / 1e6);
    SDL_CloseAudioDevice(device);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

double MinimalStartMs(const std::string& self) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const std::string t0 = std::to_string(NowNs());
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        (void)!freopen("/dev/null", "w", stderr);
        setenv("KF_BENCH_T0_NS", t0.c_str(), 1);
        execl(self.c_str(), self.c_str(), "--minimal-child", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ? -1 : std::atof(text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--minimal-child") return MinimalChild();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    kf::Log::SetEcho(false);
    std::printf("table: floor memcpy of a frame 1080x1920\t%.3f\tms\n", MemcpyMs(1080, 1920));
    std::printf("table: floor memcpy of a frame 2160x3840\t%.3f\tms\n", MemcpyMs(2160, 3840));
    const std::string self = "/proc/self/exe";
    std::vector<double> starts;
    (void)MinimalStartMs(self);   // the first start reads the libraries from disk; not counted
    for (int i = 0; i < runs; ++i)
        if (const double ms = MinimalStartMs(self); ms >= 0) starts.push_back(ms);
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (starts.empty()) std::printf("minimal SDL program: no run finished (no window on %s?)\n", driver ? driver : "the default driver");
    else
        std::printf("table: floor minimal SDL start to its first picture (%s)\t%.2f\tms\n", driver ? driver : "default",
                    Median(starts));
    {
        kf::SdlAudio audio;
        const double periodMs = audio.BufferFrames() * 1000.0 / std::max(1, audio.Frequency());
        std::printf("table: floor one audio period (%s, %d frames at %d Hz)\t%.2f\tms\n", audio.DriverName().c_str(),
                    audio.BufferFrames(), audio.Frequency(), periodMs);
    }
    return 0;
}
