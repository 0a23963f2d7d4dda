// The loading screen: runs the start-up once. It fills its bar half way, starts the ad controller and waits for it
// to be ready, has the catalogue loaded, fills the rest, asks for an app-open ad, fades out and hands over to the
// transitions, then destroys itself.
#pragma once
#include <functional>
#include <string>

#include "platform/Component.h"

namespace kf {

class CanvasGroup;
class Image;
class Label;

class LOADOPEN : public Component {
public:
    // --- designer-set ---
    CanvasGroup* cgLoadOpen = nullptr;   // fades the whole loading screen
    Image* BarLoadOnGame = nullptr;      // the bar, drawn by its fill amount
    Label* txtLoading = nullptr;         // under the bar

    // Calls up to the ad controller (AdsManager), which app/ fills. With none, the controller counts as ready as
    // soon as it would have been started.
    struct Hooks {
        std::function<void()> LoadData;
        std::function<bool()> isLoadDone;
        std::function<void()> Show_OpenAd;
    } hooks;

    // "Loading: " and the fill in percent, an exact half rounded to the even neighbour.
    [[nodiscard]] static std::string LabelFor(float fill);

    static constexpr float kHalfSeconds = 0.5f;
    static constexpr float kFadeSeconds = 0.5f;

protected:
    void Start() override;

private:
    Routine StartUp();
    void ShowFill();
    bool adsStarted_ = false;
};

}  // namespace kf
