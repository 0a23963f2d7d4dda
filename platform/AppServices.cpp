// URL checks shared by every backend: the game only ever opens store pages and https pages.
#include "platform/AppServices.h"

#include "platform/Log.h"

namespace kf {

bool AppServices::IsAllowedUrl(std::string_view url) {
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) return false;   // no spaces or control characters
    return url.starts_with("market://") || url.starts_with("https://");
}

bool AppServices::OpenURL(std::string_view url) {
    if (!IsAllowedUrl(url)) {
        Log::Warn("refused to open address \"" + std::string(url) + "\": only market: and https: addresses are opened");
        return false;
    }
    opened_.emplace_back(url);
    Open(opened_.back());
    return true;
}

void AppServices::SetTitle(std::string_view title) {
    if (title == title_) return;
    title_ = title;
    ShowTitle(title_);
}

}  // namespace kf
