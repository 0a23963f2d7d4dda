// The ad controller: set-up, the four formats with their load chains, the ready flag, the return to the app and the
// per-frame step that pays rewards and opens the results.
#include "ads/AdsManager.h"

#include <utility>

#include "gameplay/GamePlayManager.h"
#include "outcome/CurencyManager.h"
#include "outcome/SceneContinues.h"
#include "outcome/SceneEndGame.h"
#include "platform/Log.h"

namespace kf {

namespace {
void Call(const std::function<void()>& f) {
    if (f) f();
}
}  // namespace

AdsManager::AdsManager() {
    rewards[0] = [this] { Call(LevelPlay); };
    rewards[1] = [] {
        if (CurencyManager::instance) CurencyManager::instance->AdsDone_RewardGold();
    };
    rewards[2] = [this] { Call(hooks.UnlockItem); };
    rewards[3] = [] {
        if (SceneContinues::instance) SceneContinues::instance->AdsDone_Reward();
    };
    rewards[4] = [] {
        if (SceneEndGame::instance) SceneEndGame::instance->AdsDone_x2Gold();
    };
    ShowEndGame_Scene = [](int gold) {
        if (GamePlayManager::instance) GamePlayManager::instance->ShowEndGame_Scene(gold);
    };
}

template <class... Args, class F>
std::function<void(Args...)> AdsManager::OnMain(F body) {
    // Runs on the network's thread: it touches nothing but the network's hand-over, and the controller is reached
    // only on the main thread, after checking that it still exists.
    AdNetwork* net = network.get();
    std::weak_ptr<int> alive = alive_;
    return [net, alive, body = std::move(body)](Args... args) {
        net->RunOnMainThread([alive, body, args...] {
            if (!alive.expired()) body(args...);
        });
    };
}

void AdsManager::Awake() {
    if (instance == this) isLoadDone = false;
}

void AdsManager::OnDestroy() {
    alive_.reset();
    if (instance == this) isLoadDone = false;
}

AdRequest AdsManager::Request() const { return AdRequest{{keyword}}; }

// --- set-up ---

void AdsManager::LoadData() {
    isLoadDone = false;
    IDDevice = registeredTestDevice;
    if (!network) {
        Log::Error("the ad controller has no ad network; start-up goes on without ads");
        isLoadDone = true;
        return;
    }
    network->SetiOSAppPauseOnBackground(true);
    RequestConfiguration configuration;
    configuration.tagForChildDirectedTreatment = TagForChildDirectedTreatment::Unspecified;
    configuration.testDeviceIds.push_back("SIMULATOR");
    if (!IDDevice.empty()) configuration.testDeviceIds.push_back(IDDevice);
    network->SetRequestConfiguration(configuration);
    network->Initialize(OnMain<>([this] {
        Log::Detail("Initialization complete.");
        initReported_ = true;
        Request_OpenAd();
        Request_Reward();
        Request_Inter();
        Request_Banner();
    }));
    network->SubscribeAppStateChanged([this, net = network.get(), alive = std::weak_ptr<int>(alive_)](AppState state) {
        // Called on the network's thread: both the log and the handling belong to the main thread.
        net->RunOnMainThread([this, alive, state] {
            if (!alive.expired()) OnAppStateChanged(state);
        });
    });
    // A network that never reports the end of its initialisation must not hold start-up for ever; a late report
    // still starts the requests.
    Invoke([this] {
        if (initReported_ || isLoadDone) return;
        Log::Warn("the ad network has not reported the end of its initialisation after " +
                  std::to_string(static_cast<int>(timeOutOpenAd)) + " s; start-up goes on, and ads load once it does");
        isLoadDone = true;
    }, timeOutOpenAd);
}

// --- banner ---

void AdsManager::Request_Banner() {
    if (bannerView) bannerView->Destroy();
    bannerView = network->CreateBannerView(ID_Banner_OFC, AdSize::Banner(), AdPosition::Bottom);
    bannerView->LoadAd(Request());
    bannerView->Hide();
}

void AdsManager::Show_Banner() {
    if (bannerView) bannerView->Show();
}

void AdsManager::Hide_Banner() {
    if (bannerView) bannerView->Hide();
}

// --- interstitial ---

void AdsManager::Request_Inter() {
    if (interstitialAd) interstitialAd->Destroy();
    interstitialAd = network->CreateInterstitialAd(ID_Inter_OFC);
    InterstitialAd::Events events;
    events.OnAdLoaded = OnMain<>([this] {
        Log::Detail("Interstitial ad loaded.");
        requestCount_Inter = 0;
    });
    events.OnAdFailedToLoad = OnMain<AdError>([this](const AdError& error) {
        Log::Detail("Interstitial ad failed to load with error: " + error.message);
        ++requestCount_Inter;
        if (requestCount_Inter < maxRequest) Request_Inter();
    });
    events.OnAdClosed = OnMain<>([this] {
        Log::Detail("Interstitial ad closed.");
        isInterDone = true;
        Request_Inter();
    });
    events.OnAdFailedToShow = OnMain<AdError>([this](const AdError&) {
        Log::Detail("Interstitial ad failed to show.");
        isInterDone = true;
        Request_Inter();
    });
    interstitialAd->SetEvents(std::move(events));
    interstitialAd->LoadAd(Request());
}

void AdsManager::Show_Inter() {
    if (interstitialAd && interstitialAd->IsLoaded()) {
        isShowingAppOpenAd = true;
        interstitialAd->Show();
        return;
    }
    isInterDone = true;
    requestCount_Inter = 0;
    if (network) Request_Inter();
}

// --- rewarded ---

void AdsManager::Request_Reward() {
    // The previous ad is dropped, not destroyed: what it still reports is still heard.
    rewardedAd = network->CreateRewardedAd(ID_Reward_OFC);
    RewardedAd::Events events;
    events.OnAdLoaded = OnMain<>([this] {
        Log::Detail("Reward ad loaded.");
        requestCount_Reward = 0;
    });
    events.OnAdFailedToLoad = OnMain<AdError>([this](const AdError&) {
        Log::Detail("Reward ad failed to load.");
        ++requestCount_Reward;
        if (requestCount_Reward < maxRequest) Request_Reward();
    });
    events.OnAdFailedToShow = OnMain<AdError>([this](const AdError&) {
        Log::Detail("Reward ad failed to show");
        Request_Reward();
    });
    events.OnAdClosed = OnMain<>([this] {
        Log::Detail("Reward ad closed.");
        Request_Reward();
    });
    events.OnUserEarnedReward = OnMain<AdReward>([this](const AdReward&) {
        Log::Detail("User earned Reward ad reward");
        isRewardDone = true;
    });
    rewardedAd->SetEvents(std::move(events));
    rewardedAd->LoadAd(Request());
}

void AdsManager::Show_Reward() {
    if (rewardedAd) {
        isShowingAppOpenAd = true;
        rewardedAd->Show();
        return;
    }
    requestCount_Reward = 0;
    if (network) Request_Reward();
}

void AdsManager::ShowAd_Level(std::function<void()> levelRowUnlock) {
    idReward = 0;
    LevelPlay = std::move(levelRowUnlock);
    Show_Reward();
}

void AdsManager::ShowAd_CoinMenu() { ShowAd(1); }
void AdsManager::ShowAd_Item() { ShowAd(2); }
void AdsManager::ShowAd_Continues() { ShowAd(3); }
void AdsManager::ShowAd_x2CoinEG() { ShowAd(4); }

void AdsManager::ShowAd(int reward) {
    idReward = reward;
    Show_Reward();
}

// --- the per-frame step ---

void AdsManager::Update() {
    if (isRewardDone) {
        isRewardDone = false;
        // The number is read now: a later request before this step replaced it.
        if (idReward >= 0 && idReward < static_cast<int>(rewards.size())) Call(rewards[static_cast<size_t>(idReward)]);
    }
    if (isInterDone) {
        isInterDone = false;
        if (ShowEndGame_Scene) ShowEndGame_Scene(0);
    }
}

// --- app-open ---

void AdsManager::Request_OpenAd() {
    network->LoadAppOpenAd(ID_Open_OFC, ScreenOrientation::Portrait, Request(),
                           OnMain<std::shared_ptr<AppOpenAd>, std::optional<AdError>>(
                               [this](const std::shared_ptr<AppOpenAd>& ad, const std::optional<AdError>& error) {
                                   if (error || !ad) {
                                       ++requestCount_OpenAd;
                                       if (requestCount_OpenAd < maxRequest) {
                                           Request_OpenAd();
                                           return;
                                       }
                                       isLoadDone = true;
                                       return;
                                   }
                                   requestCount_OpenAd = 0;
                                   appOpenAd = ad;
                                   isLoadDone = true;
                               }));
    // Every request waits on its own: whichever first runs out raises the ready flag.
    Invoke([] { isLoadDone = true; }, timeOutOpenAd);
}

void AdsManager::Show_OpenAd() {
    if (IsAdAvailable()) {
        AppOpenAd::Events events;
        events.OnAdFailedToPresent = OnMain<AdError>([this](const AdError&) {
            isShowingAppOpenAd = false;
            if (appOpenAd) appOpenAd->Destroy();
            appOpenAd.reset();
            requestCount_OpenAd = 0;
            Request_OpenAd();
        });
        events.OnAdDidDismiss = OnMain<>([this] {
            // isShowingAppOpenAd stays set until the app regains focus, and the shown ad stays until a new one loads.
            requestCount_OpenAd = 0;
            Request_OpenAd();
        });
        appOpenAd->SetEvents(std::move(events));
        isShowingAppOpenAd = true;
        appOpenAd->Show();
        return;
    }
    requestCount_OpenAd = 0;
    if (network) Request_OpenAd();
}

// --- return to the app ---

void AdsManager::OnApplicationFocus(bool focus) {
    if (!focus) return;
    if (isShowingAppOpenAd) {
        // A full-screen ad of ours has just ended; no app-open ad follows it.
        isShowingAppOpenAd = false;
        return;
    }
    Show_OpenAd();
}

void AdsManager::OnAppStateChanged(AppState state) {
    Log::Detail(std::string("App State is ") + AppStateName(state));
    if (state == AppState::Foreground) Show_OpenAd();
}

// --- ad inspector ---

void AdsManager::OpenAdInspector() {
    if (!network) return;
    network->OpenAdInspector(OnMain<std::optional<AdError>>([](const std::optional<AdError>& error) {
        if (error) Log::Detail("ad Inspector failed to open with error: " + error->message);
        else Log::Detail("Ad Inspector opened successfully.");
    }));
}

}  // namespace kf
