// The soak's player: goes through the menu, the mode choice, the game, the continue offer and the results as a
// person would, through the engine's input (presses at the centre of what it means to press, as the script's
// `click` does), with the autoplay bot for the tiles and its own random choices for everything else.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/Game.h"
#include "platform/Math.h"
#include "tools/soak/StoreAudit.h"

namespace kf {
class Engine;
class GameObject;
}

namespace kf::soak {

class SoakAssets;

// What the player did, for the summary.
struct Tally {
    int games = 0, won = 0, lost = 0, original = 0, challenge = 0, shortSongs = 0, shippedSongs = 0;
    int continuesByGem = 0, gemRefused = 0, continuesByAd = 0, offersDeclined = 0;
    int replays = 0, homes = 0, modeBacks = 0;
    int favouritesRow = 0, favouritesResults = 0, tabs = 0, scrolls = 0;
    int unlockAds = 0, giftAds = 0, x2GoldAds = 0, adsNotShown = 0, adsClosedEarly = 0, interstitials = 0;
    int paidThoughClosedEarly = 0;   // a rewarded ad closed before its watch time whose reward still came
    int rateLater = 0, rateNow = 0;
    int shopVisits = 0, purchases = 0, purchaseRefused = 0, themeAds = 0, themeUses = 0;
};

class Player {
public:
    Player(Engine& engine, const GameSession& session, const SoakAssets& assets, uint64_t seed);

    // From the first frame to the menu; false if it never came.
    bool ReachMenu(std::string& error);
    // One game from where the player stands (the menu or, after a replay, the mode choice) to its results, ready
    // to be pressed. Fills `result` with the game as the play screen counted it, or leaves it empty when the player
    // went back from the mode choice; false on a screen that never came.
    bool PlayOne(std::optional<GameResult>& result, std::string& error);
    // What the player does on the results (double gold, a heart), then Replay or Home (and the rate prompt).
    bool LeaveResults(std::string& error);
    // Tells the store checks whether gold was spent since they last looked.
    [[nodiscard]] bool TakeGoldSpent() {
        const bool spent = goldSpent_;
        goldSpent_ = false;
        return spent;
    }
    // A fresh random set-up of the simulated ad network (fill, latency, watch time, how it pays).
    void ShuffleAds();
    [[nodiscard]] const Tally& Counts() const { return tally_; }
    // Whether the shop page has anything to press (it is not in every build).
    [[nodiscard]] bool HasShop();
    // Every action of the player, and each change of the play screen's state it sees (touches taken, tiles running,
    // count-down), one line each on `out` with the game time; none while empty.
    void SetTrace(std::ostream* out) { trace_ = out; }

private:
    enum class Ad { NotShown, ClosedEarly, Watched };

    void Trace(const std::string& what);
    void WatchState();
    void Frames(int n);
    void Autoplay(bool on);
    void Seconds(double s);
    [[nodiscard]] bool Chance(double p);
    [[nodiscard]] double Uniform(double lo, double hi);
    template <class T>
    T& Pick(std::vector<T>& v) { return v[static_cast<size_t>(rng_() % v.size())]; }

    // Active objects of that name that a press at their centre would reach, in hierarchy order (under `root` only
    // when given).
    [[nodiscard]] std::vector<GameObject*> Pressable(std::string_view name, GameObject* root = nullptr);
    [[nodiscard]] GameObject* FirstPressable(std::string_view name, GameObject* root = nullptr);
    [[nodiscard]] Vector2 Centre(GameObject* o) const;
    // On the screen, and a press at its centre would reach it.
    [[nodiscard]] bool Reaches(GameObject& o);
    void Click(GameObject* o);
    bool ClickNamed(std::string_view name);
    // Why an object cannot be pressed, for the message of a screen that never came.
    [[nodiscard]] std::string Blocker(std::string_view name);
    // Frames until one of the names can be pressed, closing any ad that can be closed; the name, or empty.
    std::string WaitFor(const std::vector<std::string_view>& names, double seconds);
    // After a press that asks for a rewarded ad: sees it through (or closes it early now and then).
    Ad WatchAd();
    bool CloseAdIfUp();

    void MenuChores();
    void ShopChores();
    void Scroll();
    bool ChooseLevel(std::string& error);
    // The mode choice to the results. False with `error` on a game that never ends.
    bool PlayToResults(std::optional<GameResult>& result, std::string& error);
    // The continue offer: true when the game goes on.
    bool AnswerOffer();
    [[nodiscard]] double NextMiss(bool challenge, bool shortSong, bool first);

    Engine& engine_;
    GameSession session_;
    const SoakAssets& assets_;
    std::mt19937_64 rng_;
    Tally tally_;
    bool atModeChoice_ = false;
    bool goldSpent_ = false;
    double watch_ = 2;
    std::optional<bool> hasShop_;
    std::ostream* trace_ = nullptr;
    std::string lastState_;
    bool inGame_ = false;
};

}  // namespace kf::soak
