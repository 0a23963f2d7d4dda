// The real game on the headless backend over a catalogue made for the menu's tests (badges, the Hot band, the two
// featured singers, more levels than the list shows at once), with helpers that read and press the level rows as a
// player sees them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "catalogue/DataManager.h"
#include "menu/GameMenuManager.h"
#include "menu/InfoLevel.h"
#include "menu/ListLevelV2.h"
#include "platform/Base64.h"
#include "platform/Script.h"
#include "platform/UI.h"
#include "support/GameFixture.h"
#include "support/TestEngine.h"

namespace kf::test {

struct MenuLevel {
    std::string name;
    std::string singer = "Ostrand";
    int status = 0;
    int price = 300;
};

// Derived badge codes: 0 none, 1 (authored 1, or 2 at a price of 100 or more), 2 (priced below 100), 3.
inline std::vector<MenuLevel> MenuCatalogue() {
    std::vector<MenuLevel> levels = {
        {"Starlight Waltz", "Corvale", 0, 300},   // 0: no badge
        {"Midnight Rain", "Nimbrette", 1, 300},   // 1: badge 1
        {"Paper Moon", "Ostrand", 0, 50},         // 2: Hot, badge 2
        {"Velvet Road", "Lumaire", 3, 300},       // 3: badge 3
        {"Blue Lanterns", "Corvale", 2, 100},     // 4: authored 2 at 100: badge 1, not Hot
        {"Silver Tide", "Nimbrette", 0, 99},      // 5: Hot, badge 2
    };
    const char* singers[] = {"Ostrand", "Corvale", "Lumaire", "Nimbrette"};
    for (int i = static_cast<int>(levels.size()); i < 26; ++i)
        levels.push_back({"Song " + std::to_string(i), singers[i % 4], 0, 300 + i});
    return levels;
}

// The catalogue's levels, each with a chart of twelve plain tiles, over the shipped pictures and sounds.
inline std::vector<Song> MenuSongs(const std::vector<MenuLevel>& levels) {
    std::vector<Song> songs;
    for (const auto& l : levels) songs.push_back({l.singer, l.name, ChartJson(PlainTiles(12)), l.status, l.price});
    return songs;
}
struct MenuAssets : TempAssets {
    explicit MenuAssets(const std::vector<MenuLevel>& levels) : TempAssets(MenuSongs(levels)) {}
};

// The game started up to its menu, on a memory store (prepared or not) or on a store that outlives it.
struct MenuGame {
    explicit MenuGame(const std::filesystem::path& assets, const std::map<std::string, int>& store = {},
                      ProgressStore* externalStore = nullptr)
        : t(std::make_unique<TestEngine>(assets, externalStore)) {
        E().input.platform = RuntimePlatform::Android;
        if (!store.empty()) E().store.SetInt("KEY_OPENGAME", 301);   // a prepared store of this data version
        for (const auto& [k, v] : store) E().store.SetInt(k, v);
        session = BuildGame(E(), QuietAds());
        t->Frames(1);
        if (!WaitUntilPressable("ButtonPlaying", 15)) ADD_FAILURE() << "the start-up never reached the menu";
        list = ListLevelV2::instance;
        menu = GameMenuManager::instance;
    }
    ~MenuGame() { t.reset(); }

    Engine& E() { return **t; }
    void Frames(int n) { t->Frames(n); }
    void Seconds(double s) { t->Seconds(s); }
    bool Active(const std::string& name) {
        GameObject* o = E().Find(name);
        return o && o->ActiveInHierarchy();
    }
    // An active object of that name that a press at its centre would reach.
    bool Pressable(const std::string& name) {
        for (GameObject* o : E().FindAll(name, true))
            if (PressReaches(E(), *o)) return true;
        return false;
    }
    bool WaitUntilPressable(const std::string& name, double maxSeconds) {
        for (int f = 0; f < static_cast<int>(maxSeconds * 60); ++f) {
            if (Pressable(name)) return true;
            Frames(1);
        }
        return Pressable(name);
    }
    // A finger pressed and lifted at the centre of an object, one frame apart, as the script's `click` does.
    void Press(GameObject* o) {
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(PressReaches(E(), *o)) << o->name << " is covered or hidden";
        const Rect r = o->LocalRect();
        const Vector2 at = E().camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
        E().input.TouchDown(901, at);
        Frames(1);
        E().input.TouchUp(901);
        Frames(1);
    }
    void Click(const std::string& name) { Press(E().Find(name, true)); }

    // --- the level list as it stands ---
    // The levels of the entry list, in display order.
    std::vector<int> Listed() const {
        std::vector<int> out;
        for (const auto& e : list->Data().List()) out.push_back(e.idLevel - 1);
        return out;
    }
    // The row showing a level, scrolled into view first; null when no row shows it.
    InfoLevel* Row(int level) {
        const auto listed = Listed();
        const auto it = std::find(listed.begin(), listed.end(), level);
        if (it == listed.end()) return nullptr;
        list->ScrollTo(static_cast<int>(it - listed.begin()));
        for (GameObject* row : list->Rows())
            if (row->activeSelf() && list->EntryOf(row) == static_cast<int>(it - listed.begin()))
                return row->GetComponentInChildren<InfoLevel>(true);
        return nullptr;
    }
    void PressInRow(int level, const char* button) {
        InfoLevel* row = Row(level);
        ASSERT_NE(row, nullptr) << "no row shows level " << level;
        Press(row->gameObject->Find(button));
    }
    // The clips played since the last call.
    std::vector<std::string> Sounds() {
        std::vector<std::string> out;
        for (const auto& ev : E().audio.TakeNew()) out.push_back(ev.clip);
        return out;
    }
    static int Count(const std::vector<std::string>& clips, const std::string& clip) {
        return static_cast<int>(std::count(clips.begin(), clips.end(), clip));
    }

    // From the mode choice: an Original game played by the bot to the results, or lost at once and given up.
    void WinToTheResults() {
        Click("ButtonOriginal");
        session.autoplay(true);
        ASSERT_TRUE(WaitUntilPressable("Home", 40)) << "the results never opened";
        session.autoplay(false);
    }
    void LoseToTheResults() {
        Click("ButtonOriginal");
        for (int f = 0; f < 60 * 8 && !Active("SceneContinues"); ++f) Frames(1);
        ASSERT_TRUE(Active("SceneContinues"));
        ASSERT_TRUE(WaitUntilPressable("ButtonClose", 2));
        Click("ButtonClose");
        ASSERT_TRUE(WaitUntilPressable("Home", 8)) << "the results never opened";
    }
    // Home from the results, back on the menu; the rate prompt, when it opened, is closed with Later.
    bool HomeToTheMenu() {
        Click("Home");
        for (int f = 0; f < 60 * 2; ++f, Frames(1)) {
            if (Pressable("ButtonLater")) {
                Click("ButtonLater");
                return true;
            }
            if (Pressable("ButtonPlaying")) return false;
        }
        ADD_FAILURE() << "the menu never came back";
        return false;
    }

    std::unique_ptr<TestEngine> t;
    GameSession session;
    ListLevelV2* list = nullptr;
    GameMenuManager* menu = nullptr;
};

// The game over the menu catalogue in a temporary folder.
// A key pressed and let go, a frame each.
inline void Tap(MenuGame& g, Key k) {
    g.E().input.KeyPress(k);
    g.Frames(1);
    g.E().input.KeyRelease(k);
    g.Frames(1);
}

struct MenuScenario : MenuAssets, MenuGame {
    explicit MenuScenario(const std::map<std::string, int>& store = {}, ProgressStore* externalStore = nullptr)
        : MenuAssets(MenuCatalogue()), MenuGame(MenuAssets::root, store, externalStore) {}
};

}  // namespace kf::test
