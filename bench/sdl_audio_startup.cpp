// What the sound costs at start: opening the device (a driver that opens, and the machine's default, which falls back
// to the dummy driver when there is no sound card), decoding the note samples, loading the music and the effects; in
// wall time and in resident memory. Each figure comes from a fresh process (fork), so memory freed by one step is not
// reused by the next; medians over the runs. Run by hand:
//   build/release/bench/kf_bench_sdl_audio_startup [RUNS]
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/Resources.h"
#include "platform/sdl/SdlAudio.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

bool HasSoundCard() {
    std::ifstream cards("/proc/asound/cards");
    for (std::string line; std::getline(cards, line);)
        if (line.find_first_not_of(' ') != std::string::npos && std::isdigit(static_cast<unsigned char>(line[line.find_first_not_of(' ')])))
            return true;
    return false;
}

struct Figure {
    double ms = 0;
    double mb = 0;
};

// Runs `f` in a child process and returns what it measured.
template <class F>
Figure InChild(F&& f) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const Figure r = f();
        if (write(fd[1], &r, sizeof r) != sizeof r) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    Figure r{-1, -1};
    if (read(fd[0], &r, sizeof r) != sizeof r) r = {-1, -1};
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const std::vector<std::string>& Effects() {
    static const std::vector<std::string> paths{
        "sfx/Click", "sfx/ClickMenu", "sfx/ClickPage", "sfx/ClickPlay", "sfx/ClickItem", "sfx/CurUp", "sfx/CurShow",
        "sfx/NotCur", "sfx/RubyUpdate", "sfx/SpinReward", "sfx/Unlock", "sfx/ClapWin", "sfx/NodeCoin", "sfx/Fail",
        "sfx/ScoreUp", "sfx/StarLine", "sfx/EndGame", "sfx/CountStart", "sfx/CountEnd", "sfx/StarEG0", "sfx/StarEG1",
        "sfx/StarEG2"};
    return paths;
}

// Opens a device on the disk driver (a driver that opens) and measures `work` on it.
template <class W>
Figure OnDevice(W&& work) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    kf::SdlAudio audio;
    const kf::Resources resources(KF_ASSETS_DIR);
    const long before = ResidentKiB();
    const auto a = Clock::now();
    work(audio, resources);
    const auto b = Clock::now();
    return {Ms(a, b), (ResidentKiB() - before) / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<std::string> notes;
    for (int n = 21; n <= 107; ++n) notes.push_back("SoundNotes/" + std::to_string(n));

    struct Row {
        const char* name;
        std::function<Figure()> run;
        bool memory;
    };
    const std::vector<Row> rows{
        {"device open, disk driver", [] {
             setenv("SDL_AUDIODRIVER", "disk", 1);
             setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
             const auto a = Clock::now();
             auto audio = std::make_unique<kf::SdlAudio>();
             return Figure{Ms(a, Clock::now()), 0};
         }, false},
        {"device open, machine default", [] {
             unsetenv("SDL_AUDIODRIVER");
             unsetenv("KEYFALL_AUDIO_FALLBACK");
             const auto a = Clock::now();
             auto audio = std::make_unique<kf::SdlAudio>();
             return Figure{Ms(a, Clock::now()), 0};
         }, false},
        {"87 note samples (LoadAll)", [&] {
             return OnDevice([&](kf::SdlAudio& audio, const kf::Resources& r) { (void)audio.LoadAll(r, notes); });
         }, true},
        {"2 music clips (Load)", [] {
             return OnDevice([](kf::SdlAudio& audio, const kf::Resources& r) {
                 (void)audio.Load(r, "music/BgMain");
                 (void)audio.Load(r, "music/BgSpin");
             });
         }, true},
        {"22 effects, one Load each", [] {
             return OnDevice([](kf::SdlAudio& audio, const kf::Resources& r) {
                 for (const auto& p : Effects()) (void)audio.Load(r, p);
             });
         }, true},
        {"22 effects (LoadAll)", [] {
             return OnDevice([](kf::SdlAudio& audio, const kf::Resources& r) { (void)audio.LoadAll(r, Effects()); });
         }, true},
    };
    std::printf("sound card: %s; %d runs each, medians\n", HasSoundCard() ? "yes" : "none (the default falls back)", runs);
    for (const auto& row : rows) {
        std::vector<double> ms, mb;
        for (int i = 0; i < runs; ++i) {
            const Figure f = InChild(row.run);
            ms.push_back(f.ms);
            mb.push_back(f.mb);
        }
        if (row.memory)
            std::printf("%-32s %8.2f ms  (min %.2f, max %.2f)  resident +%.1f MB\n", row.name, Median(ms),
                        *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), Median(mb));
        else
            std::printf("%-32s %8.2f ms  (min %.2f, max %.2f)\n", row.name, Median(ms), *std::min_element(ms.begin(), ms.end()),
                        *std::max_element(ms.begin(), ms.end()));
    }
    return 0;
}
