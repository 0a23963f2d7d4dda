// Hands addresses to xdg-open through posix_spawnp: the address is one argument, never parsed by a shell.
#include "platform/sdl/SdlAppServices.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "platform/Log.h"

// Starts the opener without waiting for it: pids collect in children_, and finished ones are
// reaped at the next Open or on destruction.
extern char** environ;

namespace kf {

SdlAppServices::~SdlAppServices() { Reap(); }

void SdlAppServices::ShowTitle(const std::string& title) {
    if (window) SDL_SetWindowTitle(window, title.c_str());
}

void SdlAppServices::Reap() {
    // waitpid gives 0 while the child runs, so it stays listed; its pid once exited, or -1 on
    // error, drops it.
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

void SdlAppServices::Open(const std::string& url) {
    Reap();
    std::string program = "xdg-open";
    // argv needs writable char pointers, hence the copies.
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    // The error number is returned, not left in errno.
    if (rc != 0) {
        Log::Warn("cannot start xdg-open for " + url + ": " + std::strerror(rc));
        return;
    }
    children_.push_back(pid);
}

}  // namespace kf
