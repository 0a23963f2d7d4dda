// App services on the desktop: checked addresses go to the desktop's opener (xdg-open), started without a shell; the
// title goes to the game's window.
#pragma once
#include <sys/types.h>

#include <vector>

#include "platform/AppServices.h"

struct SDL_Window;

namespace kf {

class SdlAppServices final : public AppServices {
public:
    ~SdlAppServices() override;
    SDL_Window* window = nullptr;   // where the title is shown
protected:
    void Open(const std::string& url) override;
    void ShowTitle(const std::string& title) override;
private:
    void Reap();
    std::vector<pid_t> children_;
};

}  // namespace kf
