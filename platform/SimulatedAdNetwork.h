// Our ad network: it fills requests by a seeded draw after a load latency, puts full-screen ads on screen as a
// sponsored card that the game draws, pays a rewarded ad once it has been watched, and reports every event from a
// thread of its own (or, where the host has no threads, from its event loop). Its clock is the game's, so a seeded run (and every script and test) plays out the same way.
//
// Hand-over, once per frame on the main thread (Frame): wait until the network's thread has dealt with everything
// due by the last published time, take what it handed to the main thread, publish the new time (the thread then
// works while the frame runs), run what was taken. So an event due at time t reaches the game at the start of the
// first frame after the one whose clock reached t, whatever the threads' timing.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/AdNetwork.h"
#include "platform/Component.h"
#include "platform/EventLoop.h"

namespace kf {

struct InputState;

// What the network puts on screen; called on the main thread. The game draws it.
class AdPresenter {
public:
    struct FullScreen {
        AdFormat format = AdFormat::Interstitial;
        std::string adUnitId;
        double closableAt = 0;   // clock time from which the close button shows
    };
    virtual ~AdPresenter() = default;
    virtual void ShowFullScreen(const FullScreen& ad) = 0;
    // A rewarded ad on screen has paid its reward.
    virtual void RewardGranted() {}
    virtual void HideFullScreen() = 0;
    virtual void SetBannerVisible(bool visible) = 0;
};

// One thing the network did, for the automation script's `log` and for tests.
struct AdNetworkEvent {
    double t = 0;             // game clock
    std::string event;        // request, loaded, failed_to_load, shown, failed_to_show, earned, closed, dismissed,
                              // failed_to_present, initialised, app_state, inspector
    std::string format;       // AdFormatName, or "sdk" for initialisation, app state and the inspector
    std::string message;      // the error, the app state or the inspector's outcome; empty where there is none
};

class SimulatedAdNetwork final : public AdNetwork {
public:
    enum class Earn { Yes, No, Late };   // Late: the reward is reported just after the close, as some networks do
    enum class AppStateOrder { AfterFocus, BeforeFocus };   // app-state event on a return, against the focus change
    struct Knobs {
        double fill = 0.9;        // chance that a load succeeds
        double latency = 0.4;     // game-clock seconds per load, and for initialisation and the inspector
        bool init = true;         // whether initialisation ever reports (turning it on later lets it finish)
        Earn earn = Earn::Yes;
        double watch = 5;         // seconds a rewarded ad must be watched before it pays and can be closed
        AppStateOrder appState = AppStateOrder::AfterFocus;
    };
    // "fill=0.9,latency=0.4" or "fill=0.9 latency=0.4": keys fill, latency, init (yes|no), earn (yes|no|late),
    // watch, appstate (after|before). Leaves `knobs` as it was on an error.
    static bool ParseKnobs(std::string_view text, Knobs& knobs, std::string& error);

    // Starts the network's thread, or with `hostLoop` (a host without threads: the page) runs its work from that
    // loop's tasks instead: the same events in the same order at the same clock times, never inside the call that
    // asked. `seed` fixes its draws.
    SimulatedAdNetwork(const Knobs& knobs, uint64_t seed, EventLoop* hostLoop = nullptr);
    ~SimulatedAdNetwork() override;
    SimulatedAdNetwork(const SimulatedAdNetwork&) = delete;
    SimulatedAdNetwork& operator=(const SimulatedAdNetwork&) = delete;

    // Stops and joins the network's thread; after it no callback runs and every call does nothing.
    void Shutdown();
    [[nodiscard]] bool Running() const;

    // --- driving, on the main thread ---
    // Changes knobs in order with the calls made before it. False with `error` on a bad argument.
    bool Configure(std::string_view args, std::string& error);
    [[nodiscard]] const Knobs& CurrentKnobs() const { return knobs_; }
    // The once-a-frame hand-over described above. With `input`, focus changes that are not the network's own become
    // app-state events, and the focus changes of full-screen ads are applied to it.
    void Frame(double now, InputState* input);
    // Waits until the network's thread has dealt with everything due by the last published time.
    void Settle();
    // The app left for another app or came back (Frame reports these itself from the input's focus changes).
    void ReportAppState(AppState state);
    void SetPresenter(AdPresenter* presenter);
    // The close button of the full-screen ad on screen was clicked.
    void CloseFullScreen();
    [[nodiscard]] bool FullScreenOnScreen() const;
    // Events since the last call, once everything due by the published time has been dealt with.
    [[nodiscard]] std::vector<AdNetworkEvent> TakeEvents();

    // --- AdNetwork ---
    void SetiOSAppPauseOnBackground(bool pause) override;
    void SetRequestConfiguration(const RequestConfiguration& configuration) override;
    void Initialize(std::function<void()> onComplete) override;
    void RunOnMainThread(std::function<void()> action) override;
    void SubscribeAppStateChanged(std::function<void(AppState)> handler) override;
    [[nodiscard]] std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, AdSize size,
                                                               AdPosition position) override;
    [[nodiscard]] std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& adUnitId) override;
    [[nodiscard]] std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override;
    void LoadAppOpenAd(const std::string& adUnitId, ScreenOrientation orientation, const AdRequest& request,
                       AppOpenLoaded onLoaded) override;
    void OpenAdInspector(std::function<void(std::optional<AdError>)> onDone) override;

    struct Core;

private:
    // The state, shared with the thread and the ad objects, so that none of them ever meets a freed network.
    std::shared_ptr<Core> core_;
    std::thread thread_;
    Knobs knobs_;   // as last configured (main thread)
};

// Drives a simulated network from the engine: the hand-over runs at the start of every frame, before focus changes
// and UI events, and the network's thread is joined when this component goes, so it never outlives the game.
class AdNetworkDriver : public Component {
public:
    std::shared_ptr<SimulatedAdNetwork> network;
protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace kf
