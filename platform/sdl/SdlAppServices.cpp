// Hands addresses to xdg-open through posix_spawnp: the address is one argument, never parsed by a shell.
#include "platform/sdl/SdlAppServices.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/Log.h"

// Starts the opener without waiting for it: pids collect in children_, and finished ones are
// reaped at the next Open or on destruction.
extern char** environ;

namespace kf {

void SdlAppServices::ShowTitle(const std::string& title) {
    if (window) SDL_SetWindowTitle(window, title.c_str());
}

void SdlAppServices::Open(const std::string& url) {
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Log::Warn("cannot start xdg-open for " + url + ": " + std::strerror(rc));
        return;
    }
    // The opener hands the address to the browser or store and ends; a thread of its own waits for it, so no
    // finished opener is left behind while the game runs.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace kf
