// Quitting the desktop game: wall time from the close (SIGTERM, which SDL turns into the same quit a window's close
// button gives) to the process's end, with the progress and window.json written, in three states: the menu, the
// settings page (the promotion panel's download under way) and a song being played. Each is a fresh process of the
// game binary: the menu in the interactive frame loop, the others reached by a script that then waits (a script's
// close ends the same way), on SDL's offscreen driver, and on X11 when DISPLAY is set (run it through xvfb-run -a
// otherwise). Medians and the worst of the runs:
//   build/release/bench/kf_bench_sdl_quit [RUNS]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double quitMs = -1;   // close to the process's end
    bool placeKept = false;
};

// The script that brings the game to a state and then waits; none for the menu of the interactive loop.
const char* StateScript(const std::string& state) {
    if (state == "settings") return "waitfor ButtonPlaying\nclick ButtonMenuBottom2\nwait 1\nscreenshot READY\nwait 86400\n";
    if (state == "song")
        return "waitfor ButtonPlaying\nclick ButtonPlaying\nwaitfor ButtonOriginal\nclick ButtonOriginal\nautoplay on\n"
               "wait 5\nscreenshot READY\nwait 86400\n";
    return nullptr;
}

// Starts the game, lets it reach the state, closes it.
Run QuitOnce(const std::string& driver, const std::string& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("kf-quit-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string game = std::string(KF_BINARY_DIR) + "/app/keyfall";
    std::vector<std::string> args{game, "--data-dir", dir.string(), "--ads", "fill=0"};
    const auto ready = dir / "ready.png";
    if (const char* script = StateScript(state)) {
        std::string text = script;
        text.replace(text.find("READY"), 5, ready.string());
        std::FILE* f = std::fopen((dir / "state.txt").c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        args.insert(args.end(), {"--script", (dir / "state.txt").string()});
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"SDL_AUDIODRIVER=dummy"};
    if (driver == "offscreen") env.emplace_back("SDL_VIDEODRIVER=offscreen");
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("SDL_", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    Run run;
    if (posix_spawn(&pid, game.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) return run;
    posix_spawn_file_actions_destroy(&fa);
    // The menu is up about 2.5 s after the start; a script says it is there with its picture.
    if (StateScript(state)) {
        for (int i = 0; i < 3000 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    }
    const auto closed = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    run.quitMs = std::chrono::duration<double, std::milli>(Clock::now() - closed).count();
    // A script keeps no window place: its progress is what is checked.
    run.placeKept = (StateScript(state) || std::filesystem::exists(dir / "window.json")) && std::filesystem::exists(dir / "progress.db");
    std::filesystem::remove_all(dir);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::string> drivers{"offscreen"};
    if (std::getenv("DISPLAY")) drivers.emplace_back("x11");
    std::printf("%-10s %-8s %10s %10s %s\n", "driver", "state", "median ms", "worst ms", "progress and window.json");
    for (const auto& driver : drivers)
        for (const std::string state : {"menu", "settings", "song"}) {
            std::vector<double> ms;
            bool kept = true;
            for (int i = 0; i < runs; ++i) {
                const Run r = QuitOnce(driver, state);
                ms.push_back(r.quitMs);
                kept = kept && r.placeKept;
            }
            std::sort(ms.begin(), ms.end());
            std::printf("%-10s %-8s %10.1f %10.1f %s\n", driver.c_str(), state.c_str(), ms[ms.size() / 2], ms.back(),
                        kept ? "written" : "MISSING");
        }
    return 0;
}
