// The advertising SDK as the game sees it: initialisation, request configuration, a main-thread executor, app-state
// events, and banner, interstitial, rewarded and app-open ads with their events.
//
// The game calls the network and its ad objects on the main thread. Every event and completion callback arrives on
// the network's own thread, as on a phone: a handler must not touch game state there, it hands its work to the main
// thread with RunOnMainThread.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kf {

enum class AdFormat { Banner, Interstitial, Rewarded, AppOpen };
enum class AppState { Foreground, Background };
enum class TagForChildDirectedTreatment { Unspecified, True, False };
enum class ScreenOrientation { Portrait, Landscape };
enum class AdPosition { Top, Bottom };

[[nodiscard]] const char* AdFormatName(AdFormat f);       // "banner", "interstitial", "rewarded", "app_open"
[[nodiscard]] const char* AppStateName(AppState s);       // "Foreground", "Background"

// The standard banner is 320 x 50 density-independent pixels.
struct AdSize {
    int width = 320, height = 50;
    [[nodiscard]] static AdSize Banner() { return {320, 50}; }
};

struct AdError {
    std::string message;
};

struct AdRequest {
    std::vector<std::string> keywords;
};

struct RequestConfiguration {
    TagForChildDirectedTreatment tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
    std::vector<std::string> testDeviceIds;
};

struct AdReward {
    std::string type = "reward";
    double amount = 1;
};

class BannerView {
public:
    struct Events {
        std::function<void()> OnBannerAdLoaded;
        std::function<void(const AdError&)> OnBannerAdLoadFailed;
    };
    virtual ~BannerView() = default;
    virtual void SetEvents(Events events) = 0;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
};

class InterstitialAd {
public:
    struct Events {
        std::function<void()> OnAdLoaded;
        std::function<void(const AdError&)> OnAdFailedToLoad;
        std::function<void()> OnAdOpened;
        std::function<void()> OnAdClosed;
        std::function<void(const AdError&)> OnAdFailedToShow;
    };
    virtual ~InterstitialAd() = default;
    // Replaces the handlers; events already on their way use the new ones.
    virtual void SetEvents(Events events) = 0;
    virtual void LoadAd(const AdRequest& request) = 0;
    [[nodiscard]] virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

class RewardedAd {
public:
    struct Events {
        std::function<void()> OnAdLoaded;
        std::function<void(const AdError&)> OnAdFailedToLoad;
        std::function<void()> OnAdOpened;
        std::function<void(const AdError&)> OnAdFailedToShow;
        std::function<void()> OnAdClosed;
        std::function<void(const AdReward&)> OnUserEarnedReward;
    };
    virtual ~RewardedAd() = default;
    virtual void SetEvents(Events events) = 0;
    virtual void LoadAd(const AdRequest& request) = 0;
    [[nodiscard]] virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
};

class AppOpenAd {
public:
    struct Events {
        std::function<void(const AdError&)> OnAdFailedToPresent;
        std::function<void()> OnAdDidPresent;
        std::function<void()> OnAdDidDismiss;
    };
    virtual ~AppOpenAd() = default;
    virtual void SetEvents(Events events) = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    // Pause the app while a full-screen ad is up (the network honours it only on iOS).
    virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
    virtual void SetRequestConfiguration(const RequestConfiguration& configuration) = 0;
    // `onComplete` arrives on the network's thread once initialisation is over.
    virtual void Initialize(std::function<void()> onComplete) = 0;
    // Runs `action` on the main thread at the start of the next frame. Callable from any thread.
    virtual void RunOnMainThread(std::function<void()> action) = 0;
    // The app went to the background or came back to the foreground (not for the network's own full-screen ads).
    virtual void SubscribeAppStateChanged(std::function<void(AppState)> handler) = 0;

    [[nodiscard]] virtual std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, AdSize size,
                                                                       AdPosition position) = 0;
    [[nodiscard]] virtual std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& adUnitId) = 0;
    [[nodiscard]] virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) = 0;
    // `onLoaded` receives the ad, or none and the error.
    using AppOpenLoaded = std::function<void(std::shared_ptr<AppOpenAd>, std::optional<AdError>)>;
    virtual void LoadAppOpenAd(const std::string& adUnitId, ScreenOrientation orientation, const AdRequest& request,
                               AppOpenLoaded onLoaded) = 0;
    // `onDone` receives an error when the inspector could not open.
    virtual void OpenAdInspector(std::function<void(std::optional<AdError>)> onDone) = 0;
};

}  // namespace kf
