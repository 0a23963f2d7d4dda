// Builds the ad controller and our simulated network, and draws what the network shows: a sponsored card over every
// screen for interstitial, rewarded and app-open ads (its overlay takes every tap; its close button shows at once, or
// once a rewarded ad has been watched), and a banner strip at the bottom of the safe area.
#include "app/AdScreens.h"

#include <cmath>
#include <memory>
#include <set>

#include "ads/AdsManager.h"
#include "app/UiBuild.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/SimulatedAdNetwork.h"
#include "platform/Time.h"
#include "platform/UI.h"

namespace kf {

using namespace ui;

namespace {

const Color kOverlay = Color::Hex(0x0d0b1a, 0.96f);
const Color kPanel = Color::Hex(0xf4f1ff);
const Color kInk = Color::Hex(0x221d3a);
const Color kSoftInk = Color::Hex(0x5b5578);
const Color kBadge = Color::Hex(0xffd34d);
const Color kBannerBg = Color::Hex(0x2b2550);

constexpr Vector2 kBannerSize{720, 112};   // the standard 320 x 50 banner across the canvas width

const char* FormatTitle(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial: return "Interstitial ad";
        case AdFormat::Rewarded: return "Rewarded video";
        case AdFormat::AppOpen: return "App-open ad";
        case AdFormat::Banner: return "Banner ad";
    }
    return "";
}

// Puts the network's ads on screen. Lives on the ad canvas, always active; the card and the banner are its
// children, shown and hidden as the network says.
class AdCard : public Component, public AdPresenter {
public:
    SimulatedAdNetwork* network = nullptr;
    GameObject* layer = nullptr;        // what is raised above every screen when a card opens
    GameObject* card = nullptr;
    GameObject* closeButton = nullptr;
    Label* txtFormat = nullptr;
    Label* txtUnit = nullptr;
    Label* txtCountdown = nullptr;
    GameObject* banner = nullptr;
    Canvas* canvas = nullptr;

    void ShowFullScreen(const FullScreen& ad) override {
        format_ = ad.format;
        closableAt_ = ad.closableAt;
        granted_ = false;
        txtFormat->SetText(FormatTitle(ad.format));
        txtUnit->SetText("Test ad unit " + ad.adUnitId);
        layer->SetAsLastSibling();
        card->SetAsLastSibling();
        card->SetActive(true);
        Refresh();
    }
    void RewardGranted() override {
        granted_ = true;
        Refresh();
    }
    void HideFullScreen() override { card->SetActive(false); }
    void SetBannerVisible(bool visible) override {
        banner->SetActive(visible);
        PlaceBanner();
    }

protected:
    void Update() override {
        // The back key closes a full-screen ad at any time, as it does on a phone: a rewarded ad closed before its
        // watch time has passed pays nothing.
        // The press is used up, so the screen under the ad does not take it as well.
        if (card->activeSelf() && (Input::GetKeyDown(Key::Back) || Input::GetKeyDown(Key::Escape))) {
            (void)Input::TakeKeyDown(Key::Back);
            (void)Input::TakeKeyDown(Key::Escape);
            network->CloseFullScreen();
            return;
        }
        // Every other key pressed while the ad is up goes nowhere: no screen under it reads it.
        if (card->activeSelf() && !Input::KeysDown().empty()) {
            const std::set<Key> pressed = Input::KeysDown();
            for (Key k : pressed) (void)Input::TakeKeyDown(k);
        }
        if (card->activeSelf()) Refresh();
        if (banner->activeSelf()) PlaceBanner();
    }
    void OnDestroy() override {
        if (network) network->SetPresenter(nullptr);
    }

private:
    void Refresh() {
        const double left = closableAt_ - Time::time();
        const bool closable = left <= 1e-6;
        closeButton->SetActive(closable);
        if (format_ != AdFormat::Rewarded) {
            txtCountdown->SetText("");
        } else if (granted_) {
            txtCountdown->SetText("Reward granted");
        } else if (!closable) {
            txtCountdown->SetText("Reward in " + std::to_string(static_cast<int>(std::ceil(left - 1e-6))) + " s");
        } else {
            txtCountdown->SetText("You can close the ad");
        }
    }
    // The strip sits on the bottom edge of the safe area, whatever the screen.
    void PlaceBanner() {
        Engine& e = Engine::Current();
        const Vector2 screen = e.camera.screenSize;
        const Rect safe = e.SafeArea();
        const float scale = canvas ? canvas->ScaleFactor(screen) : 1.f;
        const float insetPixels = std::max(0.f, screen.y - (safe.y + safe.h));
        banner->SetAnchoredPosition({0, insetPixels / scale});
    }

    AdFormat format_ = AdFormat::Interstitial;
    double closableAt_ = 0;
    bool granted_ = false;
};

void BuildCard(AdCard* view, GameObject* parent) {
    GameObject* card = Fill(parent, "AdCard", false);
    Picture(card, {}, kOverlay, true);   // takes every tap: nothing under the ad can be touched

    GameObject* badge = Node(card, "Sponsored", {220, 60}, {-230, 560});
    Picture(badge, {}, kBadge);
    Text(badge, "Sponsored", 34, kInk);

    GameObject* panel = Node(card, "AdPanel", {620, 820}, {0, -10});
    Picture(panel, {}, kPanel);
    Text(Node(panel, "AdTitle", {560, 100}, {0, 320}), "Simulated ad", 68, kInk);
    view->txtFormat = Text(Node(panel, "AdFormat", {560, 70}, {0, 235}), "", 44, kSoftInk);
    GameObject* art = Node(panel, "AdArt", {440, 300}, {0, 40});
    Picture(art, {}, Color::Hex(0x6c5ce7));
    Text(art, "Your game here", 42);
    Text(Node(panel, "AdBody", {540, 120}, {0, -185}),
         "A test ad from Keyfall's simulated ad network. No advertiser, no tracking.", 32, kSoftInk);
    view->txtCountdown = Text(Node(panel, "AdCountdown", {560, 70}, {0, -285}), "", 40, kInk);
    view->txtUnit = Text(Node(panel, "AdUnit", {560, 50}, {0, -360}), "", 24, kSoftInk);

    view->closeButton = MakeButton(card, "AdClose", Engine::Current().sprites.Get("continue/close"), {110, 110},
                                   {270, 560}, [net = view->network] { net->CloseFullScreen(); });
    view->closeButton->SetActive(false);
    view->card = card;
}

GameObject* BuildBanner(GameObject* parent) {
    GameObject* banner = parent->AddChild("Banner", false);
    banner->isUI = true;
    banner->rect.anchorMin = banner->rect.anchorMax = {0.5f, 0.f};
    banner->rect.pivot = {0.5f, 0.f};
    banner->SetSize(kBannerSize);
    banner->SetAnchoredPosition({0, 0});
    Picture(banner, {}, kBannerBg, true);   // a real banner takes its own taps
    GameObject* badge = Node(banner, "BannerBadge", {70, 40}, {-310, 0});
    Picture(badge, {}, kBadge);
    Text(badge, "Ad", 28, kInk);
    Text(Node(banner, "BannerText", {600, 90}, {40, 0}), "Simulated banner ad", 36);
    return banner;
}

}  // namespace

AdsBuild BuildAds(Engine& engine, const AppOptions& options, GameObject* canvasParentOrNull) {
    AdsBuild out;
    const std::filesystem::path settingsFile =
        options.product.empty() ? ProductSettings::DefaultFile(engine.resources.Root()) : options.product;
    out.settings = ProductSettings::Load(settingsFile);

    SimulatedAdNetwork::Knobs knobs;
    if (std::string error; !options.ads.empty() && !SimulatedAdNetwork::ParseKnobs(options.ads, knobs, error))
        Log::Warn("--ads " + options.ads + ": " + error + "; the ad network keeps its usual settings");
    // Its own stream of draws from the run's seed, apart from the game's generator.
    auto network = std::make_shared<SimulatedAdNetwork>(knobs, options.seed ^ 0x9e3779b97f4a7c15ull, engine.HostLoop());
    out.network = network.get();

    GameObject* netObject = engine.CreateRoot("AdNetwork", false);
    netObject->AddComponent<AdNetworkDriver>()->network = network;
    netObject->SetActive(true);

    GameObject* adsObject = engine.CreateRoot("AdsManager", false);
    auto* ads = adsObject->AddComponent<AdsManager>();
    ads->network = network;
    ads->ID_Open_OFC = out.settings.ID_Open_OFC;
    ads->ID_Banner_OFC = out.settings.ID_Banner_OFC;
    ads->ID_Inter_OFC = out.settings.ID_Inter_OFC;
    ads->ID_Reward_OFC = out.settings.ID_Reward_OFC;
    ads->registeredTestDevice = out.settings.IDDevice;
    ads->keyword = out.settings.keyword;
    adsObject->SetActive(true);
    out.manager = ads;

    GameObject* layer = canvasParentOrNull;
    Canvas* canvas = nullptr;
    if (!layer) {
        layer = engine.CreateRoot("AdCanvas", false);
        canvas = layer->AddComponent<Canvas>();
        canvas->screenMatchMode = Canvas::ScreenMatch::Expand;
        canvas->matchWidthOrHeight = 1.f;
        engine.FitCanvas(*canvas);
    } else {
        canvas = layer->GetComponentInParent<Canvas>();
    }
    GameObject* screens = Fill(layer, "AdScreens", false);
    auto* view = screens->AddComponent<AdCard>();
    view->network = network.get();
    view->canvas = canvas;
    view->layer = canvasParentOrNull ? screens : layer;
    view->banner = BuildBanner(screens);
    BuildCard(view, screens);
    screens->SetActive(true);
    layer->SetActive(true);
    network->SetPresenter(view);

    std::weak_ptr<SimulatedAdNetwork> weak = network;
    out.ads = [weak](const std::string& args, std::string& error) {
        auto n = weak.lock();
        if (!n || !n->Running()) {
            error = "the ad network has stopped";
            return false;
        }
        return n->Configure(args, error);
    };
    out.adEvents = [weak] {
        Json list = Json::array();
        auto n = weak.lock();
        if (!n) return list;
        for (const auto& e : n->TakeEvents()) {
            Json j{{"t", std::round(e.t * 1000.0) / 1000.0}, {"event", e.event}, {"format", e.format}};
            if (!e.message.empty()) j["message"] = e.message;
            list.push_back(std::move(j));
        }
        return list;
    };
    return out;
}

}  // namespace kf
