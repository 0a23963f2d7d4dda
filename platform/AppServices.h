// Services of the app around the game: opening URLs, the target frame rate, scene loading by name, the window title.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kf {

class AppServices {
public:
    virtual ~AppServices() = default;
    // Only "market:" and "https:" addresses are opened; anything else is refused with a log line. Returns whether
    // the address was handed on.
    bool OpenURL(std::string_view url);
    int targetFrameRate = 60;
    // A sprite ("sheet/frame") a backend shows over the whole canvas while the scene draws nothing at all (the
    // window's first pictures, under an empty boot scene), once its sheet is ready; empty: black.
    std::string backdrop;
    // Scene loading by name: the app registers a builder per scene name.
    std::function<bool(std::string_view)> loadScene;
    bool LoadScene(std::string_view name) { return loadScene && loadScene(name); }
    [[nodiscard]] const std::vector<std::string>& OpenedUrls() const { return opened_; }
    // The title of the game's window ("Keyfall", or "Keyfall - <song>" during a game); kept where there is no window.
    void SetTitle(std::string_view title);
    [[nodiscard]] const std::string& Title() const { return title_; }
    static constexpr std::string_view kTitle = "Keyfall";
    [[nodiscard]] static bool IsAllowedUrl(std::string_view url);

protected:
    // Hands the address to the platform (the desktop opener, or nothing in tests).
    virtual void Open(const std::string& /*url*/) {}
    // Shows a changed title on the platform's window.
    virtual void ShowTitle(const std::string& /*title*/) {}

private:
    std::vector<std::string> opened_;
    std::string title_{kTitle};
};

}  // namespace kf
