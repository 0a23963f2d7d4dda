// The ad controller: the one way the game uses the ad network. It initialises the network during start-up, keeps
// one ad of each format loaded (a failed load is retried a bounded number of times), raises the ready flag the
// loading screen waits on, shows the interstitial before the results and the app-open ad on a return to the app, and
// pays each rewarded ad's reward to the screen that offered it, from the main thread's per-frame step.
//
// The network reports on its own thread; every handler here only hands its work to the main thread, so no state of
// the game is touched from there.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AdNetwork.h"
#include "platform/Component.h"

namespace kf {

class AdsManager : public Component, public Singleton<AdsManager> {
public:
    AdsManager();

    // --- designer-set (product settings) ---
    std::shared_ptr<AdNetwork> network;
    std::string ID_Open_OFC, ID_Banner_OFC, ID_Inter_OFC, ID_Reward_OFC;
    std::string registeredTestDevice;   // copied into IDDevice by LoadData; empty for none
    std::string keyword;                // carried by every ad request

    // What each reward number pays, run on the per-frame step after the reward was earned: 0 level unlock (the row
    // that asked, LevelPlay), 1 gift of gold (CurencyManager), 2 theme unlock (the shop, through hooks.UnlockItem),
    // 3 continue (SceneContinues), 4 doubled gold (SceneEndGame). An empty slot pays nothing.
    std::array<std::function<void()>, 5> rewards;
    // Calls up to the menu's shop (ShopManager), which app/ fills; each does nothing while empty.
    struct Hooks {
        std::function<void()> UnlockItem;
    } hooks;
    // The game controller's results (GamePlayManager::ShowEndGame_Scene), called with a gold reward of 0 when the
    // interstitial step is over.
    std::function<void(int GoldReward)> ShowEndGame_Scene;

    // --- state ---
    static inline bool isLoadDone = false;
    std::shared_ptr<AppOpenAd> appOpenAd;
    std::shared_ptr<BannerView> bannerView;
    std::shared_ptr<InterstitialAd> interstitialAd;
    std::shared_ptr<RewardedAd> rewardedAd;
    bool isShowingAppOpenAd = false;
    int maxRequest = 5;
    float timeOutOpenAd = 7.f;
    std::string IDDevice;
    int requestCount_Inter = 0;
    int requestCount_Reward = 0;
    int requestCount_OpenAd = 0;
    bool isInterDone = false;
    bool isRewardDone = false;
    int idReward = 0;
    std::function<void()> LevelPlay;   // the unlock of the level row that asked for reward 0

    // --- operations ---
    void LoadData();
    void Show_Banner();
    void Hide_Banner();
    void Show_Inter();
    void ShowAd_Level(std::function<void()> levelRowUnlock);
    void ShowAd_CoinMenu();
    void ShowAd_Item();
    void ShowAd_Continues();
    void ShowAd_x2CoinEG();
    // The rewarded ad for a reward number, through its entry point (for screens that know only the number).
    void ShowAd(int reward);
    void Show_OpenAd();
    // Handler of the network's app-state event, run on the main thread (its subscription hands the event over).
    void OnAppStateChanged(AppState state);
    void OpenAdInspector();

    void Request_Banner();
    void Request_Inter();
    void Request_Reward();
    void Request_OpenAd();
    [[nodiscard]] bool IsAdAvailable() const { return !isShowingAppOpenAd && appOpenAd != nullptr; }
    // The network has reported the end of its initialisation.
    [[nodiscard]] bool InitReported() const { return initReported_; }

protected:
    void Awake() override;
    void Update() override;
    void OnApplicationFocus(bool focus) override;
    void OnDestroy() override;

private:
    void Show_Reward();
    [[nodiscard]] AdRequest Request() const;
    // A network handler that runs `body` on the main thread at the next frame, unless this controller is gone.
    template <class... Args, class F>
    std::function<void(Args...)> OnMain(F body);

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool initReported_ = false;
};

}  // namespace kf
