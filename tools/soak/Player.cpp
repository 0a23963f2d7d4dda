// The soak's player, screen by screen. Every choice is drawn from its own seeded generator, so a seed replays the
// same soak; the odds below are what a restless player might do, not measurements.
#include "tools/soak/Player.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "tools/soak/SoakAssets.h"

namespace kf::soak {

namespace {

constexpr float kFrame = 1.f / 60.f;
constexpr int kFinger = 99;            // the script's `click` finger
constexpr int kDragFinger = 97;
constexpr double kScreenWait = 30;     // the longest any screen may take to come up
constexpr double kLongestGame = 900;   // a game still running after this (with its continues) has stalled

// The buttons the shop shows for the chosen theme; everything else pressable on the page is a theme.
bool IsShopAction(std::string_view name) { return name == "ButtonUse" || name == "ButtonAds" || name == "ButtonGold"; }

void Walk(GameObject& o, const std::function<void(GameObject&)>& visit) {
    visit(o);
    for (const auto& child : o.Children()) Walk(*child, visit);
}

}  // namespace

Player::Player(Engine& engine, const GameSession& session, const SoakAssets& assets, uint64_t seed)
    : engine_(engine), session_(session), assets_(assets), rng_(seed) {}

void Player::Trace(const std::string& what) {
    if (!trace_) return;
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", Time::time());
    // Between two games (the results, the menu) the line names the game played last.
    *trace_ << "trace " << at << (inGame_ ? " game " : " after game ") << (inGame_ ? tally_.games + 1 : tally_.games) << ": " << what << "\n";
}

void Player::WatchState() {
    const GamePlayManager* gm = GamePlayManager::instance;
    const SpawnNode* field = SpawnNode::instance;
    const std::string state = std::string("touches ") + (PlayManager::isActiveTouch ? "on" : "off") + ", tiles " +
                              (field && field->isRunNotes ? "running" : "stopped") +
                              (gm && gm->IsCountingDown() ? ", counting down" : "");
    if (state == lastState_) return;
    lastState_ = state;
    Trace(state);
}

void Player::Frames(int n) {
    for (int i = 0; i < n; ++i) {
        engine_.Step(kFrame);
        if (trace_) WatchState();
    }
}

void Player::Seconds(double s) { Frames(static_cast<int>(s * 60.0 + 0.5)); }

bool Player::Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

double Player::Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

Vector2 Player::Centre(GameObject* o) const {
    const Rect r = o->LocalRect();
    return engine_.camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
}

bool Player::Reaches(GameObject& o) {
    // A finger only reaches what is on the screen: the results' buttons wait below it until they slide in.
    const Vector2 c = Centre(&o);
    const Vector2 screen = engine_.camera.screenSize;
    if (c.x < 0 || c.y < 0 || c.x > screen.x || c.y > screen.y) return false;
    return PressReaches(engine_, o);
}

std::vector<GameObject*> Player::Pressable(std::string_view name, GameObject* root) {
    std::vector<GameObject*> out;
    for (GameObject* o : engine_.FindAll(name, true))
        if ((!root || root == o || root->IsAncestorOf(o)) && Reaches(*o)) out.push_back(o);
    return out;
}

GameObject* Player::FirstPressable(std::string_view name, GameObject* root) {
    auto all = Pressable(name, root);
    return all.empty() ? nullptr : all.front();
}

void Player::Click(GameObject* o) {
    const Vector2 centre = Centre(o);
    Trace("press " + o->name + " at " + std::to_string(static_cast<int>(centre.x)) + "," + std::to_string(static_cast<int>(centre.y)));
    engine_.input.TouchDown(kFinger, centre);
    Frames(1);
    engine_.input.TouchUp(kFinger);
    Frames(1);
}

std::string Player::Blocker(std::string_view name) {
    std::string shown;
    for (const char* screen : {"MENUGAME", "Rate", "ModeGame", "SceneContinues", "SceneEndGame", "GoldWinDown", "RewardController",
                               "Loader", "AdCard"})
        if (engine_.Find(screen, true)) shown += std::string(shown.empty() ? "" : ", ") + screen;
    shown = " (showing: " + (shown.empty() ? std::string("none of the screens") : shown) + ")";
    GameObject* o = engine_.Find(name, true);
    if (!o) return std::string(name) + " is not active" + shown;
    const Graphic* top = engine_.events.RaycastTop(Centre(o));
    std::string path;
    for (const GameObject* g = top ? top->gameObject : nullptr; g; g = g->Parent()) path = "/" + g->name + path;
    return (top ? std::string(name) + " is covered by " + path : std::string(name) + " is off the screen") + shown;
}

bool Player::ClickNamed(std::string_view name) {
    GameObject* o = FirstPressable(name);
    if (o) Click(o);
    return o != nullptr;
}

bool Player::CloseAdIfUp() {
    GameObject* close = FirstPressable("AdClose");
    if (!close) return false;
    Click(close);
    return true;
}

std::string Player::WaitFor(const std::vector<std::string_view>& names, double seconds) {
    const int frames = static_cast<int>(seconds * 60);
    for (int f = 0; f <= frames; ++f) {
        for (auto name : names)
            if (FirstPressable(name)) return std::string(name);
        // An interstitial (or the app-open ad) stands in the way: close it as soon as it lets us.
        if (CloseAdIfUp()) ++tally_.interstitials;
        else Frames(1);
    }
    return {};
}

Player::Ad Player::WatchAd() {
    auto cardUp = [this] { return engine_.Find("AdCard", true) != nullptr; };
    for (int f = 0; f < 120 && !cardUp(); ++f) Frames(1);
    if (!cardUp()) {
        ++tally_.adsNotShown;   // nothing loaded: the network said so and the screen stays as it was
        return Ad::NotShown;
    }
    if (Chance(0.1)) {
        Seconds(Uniform(0.2, std::max(0.3, watch_ - 0.2)));
        Trace("back key on the ad");
        engine_.input.KeyDown(Key::Back);
        Frames(3);
        ++tally_.adsClosedEarly;
        return Ad::ClosedEarly;
    }
    for (int f = 0; f < static_cast<int>((watch_ + 3) * 60) && !FirstPressable("AdClose"); ++f) Frames(1);
    CloseAdIfUp();
    // The reward is paid on the main thread's next step after the network reports it.
    Frames(3);
    return Ad::Watched;
}

void Player::ShuffleAds() {
    const double fills[] = {1, 1, 0.9, 0.6, 0};
    const double fill = fills[rng_() % 5];
    watch_ = static_cast<double>(1 + rng_() % 3);
    const char* earn = Chance(0.8) ? "yes" : Chance(0.5) ? "late" : "no";
    const std::string knobs = "fill=" + std::to_string(fill) + " latency=" + (Chance(0.5) ? "0.05" : "0.3") +
                              " watch=" + std::to_string(static_cast<int>(watch_)) + " earn=" + earn;
    Trace("ads " + knobs);
    std::string error;
    if (session_.ads && !session_.ads(knobs, error)) Log::Warn("soak: ads " + knobs + ": " + error);
}

bool Player::HasShop() {
    if (!hasShop_) {
        bool any = false;
        if (GameObject* page = engine_.Find("PageShop"))
            Walk(*page, [&any](GameObject& o) { any = any || o.GetComponent<Button>() != nullptr; });
        hasShop_ = any;
    }
    return *hasShop_;
}

bool Player::ReachMenu(std::string& error) {
    if (WaitFor({"ButtonPlaying"}, kScreenWait).empty()) {
        error = "the start-up never reached the menu: " + Blocker("ButtonPlaying");
        return false;
    }
    return true;
}

// --- the menu ---

void Player::Scroll() {
    GameObject* list = engine_.Find("ListLevelV2", true);
    if (!list) return;
    const Vector2 centre = Centre(list);
    // A drag up or down over half the screen's height, in ten moves, then a short fling's rest.
    const float dy = (Chance(0.6) ? -1.f : 1.f) * Uniform(200, 900);
    Trace("drag the list by " + std::to_string(static_cast<int>(dy)));
    engine_.input.TouchDown(kDragFinger, centre);
    Frames(1);
    for (int i = 1; i <= 10; ++i) {
        engine_.input.TouchMove(kDragFinger, {centre.x, centre.y + dy * static_cast<float>(i) / 10.f});
        Frames(1);
    }
    engine_.input.TouchUp(kDragFinger);
    Seconds(Uniform(0.3, 1.5));
    ++tally_.scrolls;
}

void Player::ShopChores() {
    GameObject* page = engine_.Find("PageShop", true);
    if (!page || !HasShop()) return;
    std::vector<GameObject*> items;
    Walk(*page, [&items, this](GameObject& o) {
        if (o.GetComponent<Button>() && !IsShopAction(o.name) && Reaches(o)) items.push_back(&o);
    });
    for (int n = 1 + static_cast<int>(rng_() % 3); n > 0 && !items.empty(); --n) {
        Click(Pick(items));
        Seconds(0.3);
        const int gold = DataManager::instance ? DataManager::instance->GetGold() : 0;
        if (GameObject* buy = FirstPressable("ButtonGold", page); buy && Chance(0.6)) {
            Click(buy);
            Seconds(0.8);   // the counter counts down over half a second
            const int after = DataManager::instance ? DataManager::instance->GetGold() : 0;
            if (after < gold) {
                ++tally_.purchases;
                goldSpent_ = true;
            } else {
                ++tally_.purchaseRefused;
            }
        } else if (GameObject* ad = FirstPressable("ButtonAds", page); ad && Chance(0.3)) {
            Click(ad);
            if (WatchAd() == Ad::Watched) ++tally_.themeAds;
        } else if (GameObject* use = FirstPressable("ButtonUse", page); use && Chance(0.5)) {
            Click(use);
            ++tally_.themeUses;
        }
    }
}

void Player::MenuChores() {
    if (WaitFor({"ButtonPlaying"}, kScreenWait).empty()) return;   // ChooseLevel says why
    if (Chance(0.25) && ClickNamed("ButtonMenuTop" + std::to_string(rng_() % 5))) {
        ++tally_.tabs;
        Seconds(0.3);
    }
    if (Chance(0.2)) Scroll();
    if (Chance(0.12)) {
        auto hearts = Pressable("ButtonFAV");
        if (!hearts.empty()) {
            Click(Pick(hearts));
            ++tally_.favouritesRow;
        }
    }
    if (Chance(0.05) && ClickNamed("ButtonCoinMenu") && WatchAd() == Ad::Watched) {
        ++tally_.giftAds;
        Seconds(2);   // the coins fly to the counter
    }
    if (Chance(0.07) && ClickNamed("ButtonMenuBottom1")) {
        ++tally_.shopVisits;
        Seconds(0.5);
        ShopChores();
        ClickNamed("ButtonMenuBottom0");
        Seconds(0.3);
    }
}

bool Player::ChooseLevel(std::string& error) {
    // A reward paid late (after its ad closed) still flies its coins over the menu for a moment.
    if (WaitFor({"ButtonPlaying"}, kScreenWait).empty()) {
        error = "the menu could not be pressed: " + Blocker("ButtonPlaying");
        return false;
    }
    // A locked row now and then: its rewarded ad unlocks the level and plays it.
    auto locked = Pressable("ButtonAds");
    if (!locked.empty() && Chance(0.25)) {
        Click(Pick(locked));
        const Ad ad = WatchAd();
        // A reward reported late comes a moment after the close; once paid, the transition covers the menu.
        Seconds(0.5);
        const std::string seen = WaitFor({"ButtonOriginal", "ButtonPlaying"}, kScreenWait);
        if (seen == "ButtonOriginal") {
            ++tally_.unlockAds;
            if (ad == Ad::ClosedEarly) ++tally_.paidThoughClosedEarly;
            return true;
        }
        if (seen.empty()) {
            error = "after a level's rewarded ad neither the mode choice nor the menu came back: " + Blocker("ButtonPlaying");
            return false;
        }
    }
    auto rows = Pressable("ButtonPlay");
    if (!rows.empty() && Chance(0.85)) Click(Pick(rows));
    else if (!ClickNamed("ButtonPlaying")) {
        error = "the menu's play button could not be pressed: " + Blocker("ButtonPlaying");
        return false;
    }
    if (WaitFor({"ButtonOriginal"}, kScreenWait).empty()) {
        error = "a play button of the menu never led to the mode choice: " + Blocker("ButtonOriginal");
        return false;
    }
    return true;
}

// --- a game ---

double Player::NextMiss(bool challenge, bool shortSong, bool first) {
    // Seconds from now until the player lets a tile through; 0 for a player who plays the song out.
    if (challenge) return Uniform(3, 50);   // the endless mode only ends on a miss
    if (!first) return Chance(0.4) ? Uniform(2, 30) : 0;
    if (shortSong) return Chance(0.35) ? Uniform(3, 25) : 0;
    return Chance(0.65) ? Uniform(3, 120) : 0;
}

bool Player::AnswerOffer() {
    GameObject* offer = engine_.Find("SceneContinues", true);
    auto stillOpen = [this] { return engine_.Find("SceneContinues", true) != nullptr; };
    const double r = Uniform(0, 1);
    if (r < 0.35) {
        if (GameObject* gem = FirstPressable("ButtonGem", offer)) {
            Click(gem);
            Frames(2);
            if (!stillOpen()) {
                ++tally_.continuesByGem;
                return true;
            }
            ++tally_.gemRefused;   // no gem left: the not-enough sound, and the offer waits
        }
    }
    if (r < 0.7) {
        if (GameObject* ad = FirstPressable("ButtonAds", offer)) {
            Click(ad);
            const Ad seen = WatchAd();
            if (seen != Ad::NotShown) {
                // A network that reports the reward late pays it just after the close.
                for (int f = 0; f < 60 && stillOpen(); ++f) Frames(1);
                if (!stillOpen()) {
                    ++tally_.continuesByAd;
                    if (seen == Ad::ClosedEarly) ++tally_.paidThoughClosedEarly;
                    return true;
                }
            }
        }
    }
    // Declined (or nothing else worked): the results follow, after an interstitial every other time.
    Frames(static_cast<int>(Uniform(0, 90)));
    if (GameObject* close = FirstPressable("ButtonClose", offer)) Click(close);
    ++tally_.offersDeclined;
    return false;
}

void Player::Autoplay(bool on) {
    Trace(std::string("autoplay ") + (on ? "on" : "off"));
    session_.autoplay(on);
}

bool Player::PlayToResults(std::optional<GameResult>& result, std::string& error) {
    if (Chance(0.03) && ClickNamed("ButtonBack")) {
        ++tally_.modeBacks;
        atModeChoice_ = false;
        if (WaitFor({"ButtonPlaying"}, kScreenWait).empty()) {
            error = "the mode choice's back button never led to the menu: " + Blocker("ButtonPlaying");
            return false;
        }
        return true;   // no game this time
    }
    const bool challenge = FirstPressable("ButtonChallenge") && Chance(0.35);
    inGame_ = true;
    if (!ClickNamed(challenge ? "ButtonChallenge" : "ButtonOriginal")) {
        error = "the mode choice's button could not be pressed: " + Blocker("ButtonOriginal");
        return false;
    }
    const int level = DataManager::instance ? DataManager::instance->idLevelSelected : -1;
    const bool shortSong = assets_.IsShort(level);
    Autoplay(true);
    const double start = Time::time();
    double missIn = NextMiss(challenge, shortSong, true);
    double missAt = missIn > 0 ? start + 2.4 + missIn : 0;   // the count-down takes 2.4 s
    Trace("level " + std::to_string(level) + (challenge ? " Challenge" : " Original") +
          (missIn > 0 ? ", looks away after " + std::to_string(missIn) + " s" : ", plays it out"));
    bool playing = true;

    GameObject* endGame = engine_.Find("SceneEndGame");
    while (!(endGame && endGame->ActiveInHierarchy())) {
        if (Time::time() - start > kLongestGame) {
            Autoplay(false);
            error = "level " + std::to_string(level) + (challenge ? " (Challenge)" : " (Original)") + " was still running after " +
                    std::to_string(static_cast<int>(kLongestGame)) + " s, score " +
                    std::to_string(GamePlayManager::instance ? GamePlayManager::instance->iScore : -1) + ", autoplay " +
                    (playing ? "on" : "off since " + std::to_string(static_cast<int>(missAt - start)) + " s") +
                    ", tiles " + (SpawnNode::instance && SpawnNode::instance->isRunNotes ? "running" : "stopped") + "; " +
                    Blocker("ButtonClose");
            return false;
        }
        // The player looks away while the tiles run, so the next one goes by untouched. (A field stopped after a
        // continue waits for a touch to go on; looking away then would only leave it waiting.)
        if (playing && missAt > 0 && Time::time() >= missAt && SpawnNode::instance && SpawnNode::instance->isRunNotes) {
            Autoplay(false);
            playing = false;
        }
        GameObject* offer = engine_.Find("SceneContinues", true);
        if (offer && FirstPressable("ButtonClose", offer)) {
            Autoplay(false);
            if (AnswerOffer()) {
                Autoplay(true);
                playing = true;
                missIn = NextMiss(challenge, shortSong, false);
                missAt = missIn > 0 ? Time::time() + missIn : 0;
                Trace(missIn > 0 ? "looks away after " + std::to_string(missIn) + " s" : "plays it out");
            }
            continue;
        }
        if (CloseAdIfUp()) {
            ++tally_.interstitials;
            continue;
        }
        Frames(1);
    }
    // The results were stored when their screen opened, from the play screen's counts.
    const GamePlayManager* gm = GamePlayManager::instance;
    const DataManager* data = DataManager::instance;
    result = GameResult{level, data ? data->isModeOriginal : true, gm ? gm->iScore : 0, gm ? gm->iStar : 0};
    Autoplay(false);
    inGame_ = false;
    ++tally_.games;
    ++(challenge ? tally_.challenge : tally_.original);
    ++(shortSong ? tally_.shortSongs : tally_.shippedSongs);
    ++((!challenge && result->stars >= 3) ? tally_.won : tally_.lost);
    if (WaitFor({"Home"}, kScreenWait).empty()) {
        error = "the results never offered their Home button: " + Blocker("Home");
        return false;
    }
    return true;
}

bool Player::LeaveResults(std::string& error) {
    if (GameObject* x2 = FirstPressable("X2Gold"); x2 && Chance(0.4)) {
        Click(x2);
        if (WatchAd() == Ad::Watched) ++tally_.x2GoldAds;
    }
    if (Chance(0.12) && !WaitFor({"Fav"}, kScreenWait).empty() && ClickNamed("Fav")) ++tally_.favouritesResults;
    const bool replay = Chance(0.3);
    // The reward's coins take the screen's presses while they fly.
    if (WaitFor({replay ? "Replay" : "Home"}, kScreenWait).empty() || !ClickNamed(replay ? "Replay" : "Home")) {
        error = "the results' buttons could not be pressed: " + Blocker(replay ? "Replay" : "Home");
        return false;
    }
    if (replay) {
        ++tally_.replays;
        atModeChoice_ = true;
        if (WaitFor({"ButtonOriginal"}, kScreenWait).empty()) {
            error = "Replay never led to the mode choice: " + Blocker("ButtonOriginal");
            return false;
        }
        return true;
    }
    ++tally_.homes;
    atModeChoice_ = false;
    const std::string seen = WaitFor({"ButtonPlaying", "ButtonLater"}, kScreenWait);
    if (seen == "ButtonLater") {
        const bool now = Chance(0.2);
        ClickNamed(now ? "ButtonRateNow" : "ButtonLater");
        ++(now ? tally_.rateNow : tally_.rateLater);
    }
    if (WaitFor({"ButtonPlaying"}, kScreenWait).empty()) {
        error = "Home never led back to the menu: " + Blocker("ButtonPlaying");
        return false;
    }
    return true;
}

bool Player::PlayOne(std::optional<GameResult>& result, std::string& error) {
    result.reset();
    if (!atModeChoice_) {
        MenuChores();
        if (!ChooseLevel(error)) return false;
    }
    atModeChoice_ = true;
    return PlayToResults(result, error);
}

}  // namespace kf::soak
