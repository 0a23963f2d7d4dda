// The game binary as a process of its own: started with the environment a test gives (SDL's variables are not
// inherited unless given), standard output and error kept in files, waited for with a time limit.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kf::test {

class GameProcess {
public:
    using Clock = std::chrono::steady_clock;
    // `env` is laid over the test's own environment, less its SDL_ variables and those named with an empty value.
    GameProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string_view var(*e);
            const std::string name(var.substr(0, var.find('=')));
            if (name.rfind("SDL_", 0) == 0 || env.count(name)) continue;
            vars.emplace_back(var);
        }
        for (const auto& [name, value] : env)
            if (!value.empty()) vars.push_back(name + "=" + value);
        const std::string game = std::string(KF_BINARY_DIR) + "/app/keyfall";
        std::vector<char*> argv{const_cast<char*>(game.c_str())}, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        const std::string stem = "keyfall-process-" + std::to_string(getpid()) + "-" + std::to_string(++Serial());
        errFile_ = std::filesystem::temp_directory_path() / (stem + ".err");
        outFile_ = std::filesystem::temp_directory_path() / (stem + ".out");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, game.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~GameProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            int s = 0;
            waitpid(pid_, &s, 0);
        }
        std::error_code ec;
        std::filesystem::remove(errFile_, ec);
        std::filesystem::remove(outFile_, ec);
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    [[nodiscard]] bool Started() const { return pid_ > 0; }
    [[nodiscard]] pid_t Pid() const { return pid_; }
    // Polls every 20 ms until `ready` holds or `limit` passed; whether it held.
    static bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (!ready()) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The exit status once the process ended within `limit` (-1 for a signal); nothing while it still runs.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        WaitUntil([this] { return Ended(); }, limit);
        return status_;
    }
    [[nodiscard]] bool Ended() {
        if (status_) return true;
        int s = 0;
        if (pid_ <= 0 || waitpid(pid_, &s, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        return true;
    }
    [[nodiscard]] std::string Err() const { return Read(errFile_); }
    [[nodiscard]] std::string Out() const { return Read(outFile_); }

private:
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static int& Serial() {
        static int n = 0;
        return n;
    }
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path errFile_, outFile_;
};

}  // namespace kf::test
