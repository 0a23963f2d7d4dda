// App services on the desktop: checked addresses go to the desktop's opener (xdg-open), started without a shell and
// waited for as soon as it ends; the title goes to the game's window.
#pragma once
#include "platform/AppServices.h"

struct SDL_Window;

namespace kf {

class SdlAppServices final : public AppServices {
public:
    SDL_Window* window = nullptr;   // where the title is shown
protected:
    void Open(const std::string& url) override;
    void ShowTitle(const std::string& title) override;
};

}  // namespace kf
