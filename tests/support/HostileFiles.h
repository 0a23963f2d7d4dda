// Files a settings path may turn out to be on a player's machine: a link to an endless device, a FIFO nobody writes,
// a folder, and a regular file far too large. Each is read in a child process with a deadline and a memory cap, so a
// reader that hangs or reads without end fails its test instead of taking the machine with it.
#pragma once
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace kf::test {

struct HostileFile {
    const char* name;
    void (*make)(const std::filesystem::path&);
    const char* why;   // what the log line says about it
};

inline const HostileFile kHostileFiles[] = {
    {"a link to /dev/zero", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }, "device"},
    {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "pipe"},
    {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "folder"},
    {"two megabytes", [](const std::filesystem::path& p) { std::ofstream(p) << std::string(2 << 20, ' '); }, "larger than"},
};

// Runs `body` in a child process given `seconds` and, outside the address sanitizer, 1 GiB of memory. Empty when it
// returned true in time; else what went wrong.
inline std::string InChild(int seconds, const std::function<bool()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        rlimit cap{1L << 30, 1L << 30};
        setrlimit(RLIMIT_AS, &cap);
#endif
        alarm(static_cast<unsigned>(seconds));
        bool ok = false;
        try {
            ok = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the reader threw: %s\n", e.what());
            _exit(2);
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return "the reader threw";
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "" : "the reader's checks failed (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "the reader hung";
    return "the reader died of signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace kf::test
