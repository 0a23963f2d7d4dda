// Whole-game scenarios: the real game built on the headless backend over a temporary assets folder that links the
// shipped pictures and sounds and holds the test's own catalogue and charts.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "gameplay/InfoNode.h"
#include "gameplay/SpawnNode.h"
#include "platform/Audio.h"
#include "platform/GameObject.h"
#include "platform/Base64.h"
#include "platform/Json.h"
#include "platform/Script.h"
#include "support/TestEngine.h"

namespace kf::test {

// How many times `clip` was played on the recorded device.
inline int CountClip(const AudioDevice& audio, const std::string& clip) {
    return static_cast<int>(std::count_if(audio.Events().begin(), audio.Events().end(), [&](const AudioEvent& e) { return e.clip == clip; }));
}

// The lowest tile of the field on screen that is not yet touched, whatever its lane.
inline InfoNode* LowestUntouchedTile() {
    InfoNode* best = nullptr;
    for (InfoNode* n : SpawnNode::instance->lstNotesPool)
        if (n->gameObject->ActiveInHierarchy() && !n->isTouchDown &&
            (!best || n->gameObject->WorldPosition().y < best->gameObject->WorldPosition().y))
            best = n;
    return best;
}

struct ChartTile {
    int start = 0;
    int duration = 480;
    std::vector<std::pair<int, int>> notes{{60, 0}};   // (id, appear)
};

// A chart document: tiles in playing order, `tickPerTile` ticks per plain tile.
inline Json ChartJson(const std::vector<ChartTile>& tiles, int tickPerTile = 480) {
    Json doc{{"bpm", 120}, {"tickPerTile", tickPerTile}, {"author", "test"}, {"tiles", Json::array()}};
    for (const auto& t : tiles) {
        Json notes = Json::array();
        for (auto [id, appear] : t.notes) notes.push_back({{"id", id}, {"appear", appear}});
        doc["tiles"].push_back({{"start", t.start}, {"duration", t.duration}, {"notes", notes}});
    }
    return doc;
}

// N plain tiles, one after the other.
inline std::vector<ChartTile> PlainTiles(int n, int tickPerTile = 480) {
    std::vector<ChartTile> tiles;
    for (int i = 0; i < n; ++i) tiles.push_back({i * tickPerTile, tickPerTile, {{60 + i % 12, 0}}});
    return tiles;
}

struct Song {
    std::string singer = "Fixture";
    std::string name;
    Json chart;          // written as Base64 of its JSON; a string is written as it stands (for broken charts)
    int status = 0;      // the catalogue entry's badge code and price
    int price = 300;
};

class TempAssets {
public:
    explicit TempAssets(const std::vector<Song>& songs) {
        char tmpl[] = "/tmp/keyfall-assets-XXXXXX";
        root = mkdtemp(tmpl);
        for (const char* d : {"sprites", "sfx", "SoundNotes", "music"})
            std::filesystem::create_directory_symlink(std::filesystem::path(KF_ASSETS_DIR) / d, root / d);
        std::filesystem::create_directories(root / "metadata");
        Json catalogue{{"Level", Json::array()}};
        int id = 1;
        for (const auto& s : songs) {
            catalogue["Level"].push_back({{"id", id}, {"name", s.name}, {"singer", s.singer}, {"status", s.status},
                                          {"rank", id}, {"price", s.price}});
            ++id;
            std::ofstream out(root / "metadata" / (s.singer + "-" + s.name));
            out << (s.chart.is_string() ? s.chart.get<std::string>() : Base64Encode(s.chart.dump()));
        }
        std::ofstream(root / "catalogue.json") << catalogue.dump();
    }
    ~TempAssets() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

// Where a whole-game fixture stops once built: at its first frame (for tests of the start-up itself), after the
// start-up on the menu, or (for the tests of one game) on the mode choice of the selected level, reached through the
// menu's play button as a player does.
enum class Opening { Boot, Menu, ModeChoice };

// The simulated ad network of a game test unless it says otherwise: no ad ever fills, and it answers quickly, so
// the start-up is short and no ad covers a screen.
inline constexpr const char* kNoAds = "fill=0,latency=0.05";
// The product settings of the tests: the shipped ones, but the promotion's file host on a closed loopback port, so
// a test that shows the settings page asks nothing of the outside network.
inline std::filesystem::path TestProduct() { return std::filesystem::path(KF_TEST_FIXTURES) / "product.json"; }
inline AppOptions QuietAds() {
    AppOptions options;
    options.ads = kNoAds;
    options.product = TestProduct();
    return options;
}

// The real game built over an assets folder, with an optional prepared store.
struct GameOnAssets {
    explicit GameOnAssets(const std::filesystem::path& assets, RuntimePlatform platform = RuntimePlatform::Android,
                          const std::map<std::string, int>& store = {}, Opening opening = Opening::ModeChoice,
                          const std::string& ads = kNoAds)
        : t(std::make_unique<TestEngine>(assets)) {
        (*t)->input.platform = platform;
        // A prepared store is of the current data version, so the first start keeps it.
        if (!store.empty()) (*t)->store.SetInt("KEY_OPENGAME", 301);
        for (const auto& [k, v] : store) (*t)->store.SetInt(k, v);
        AppOptions options = QuietAds();
        options.ads = ads;
        session = BuildGame(**t, options);
        t->Frames(1);
        if (opening == Opening::Boot) return;
        if (!WaitUntilPressable("ButtonPlaying", 15)) {
            ADD_FAILURE() << "the start-up never reached the menu";
            return;
        }
        if (opening == Opening::ModeChoice) {
            Click("ButtonPlaying");
            if (!WaitUntilPressable("ButtonOriginal", 5)) ADD_FAILURE() << "the play screen never opened";
        }
    }
    // Frames until an active object of that name can be pressed (no transition covers it); false if it never was.
    bool WaitUntilPressable(const std::string& name, double maxSeconds) {
        for (int f = 0; f <= static_cast<int>(maxSeconds * 60); ++f) {
            for (GameObject* o : E().FindAll(name, true))
                if (PressReaches(E(), *o)) return true;
            Frames(1);
        }
        return false;
    }
    ~GameOnAssets() { t.reset(); }

    Engine& E() { return **t; }
    void Frames(int n) { t->Frames(n); }
    void Seconds(double s) { t->Seconds(s); }
    // Presses and releases a button by name, one frame apart, as the script's `click` does.
    void Click(const std::string& name) {
        GameObject* o = E().Find(name, true);
        ASSERT_NE(o, nullptr) << name;
        const Rect r = o->LocalRect();
        Tap(E().camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2})));
    }
    // A press and a release at a screen point: a finger on Android, the mouse elsewhere.
    void Tap(Vector2 screen) {
        if (E().input.platform == RuntimePlatform::Android) {
            E().input.TouchDown(900, screen);
            Frames(1);
            E().input.TouchUp(900);
        } else {
            E().input.MouseDown(screen);
            Frames(1);
            E().input.MouseUp(screen);
        }
        Frames(1);
    }
    void Autoplay(bool on) { session.autoplay(on); }

    std::unique_ptr<TestEngine> t;
    GameSession session;
};

// The game on one chart (level 0) unless given more songs, over a temporary assets folder.
struct GameScenario : private TempAssets, public GameOnAssets {
    explicit GameScenario(const std::vector<Song>& songs, RuntimePlatform platform = RuntimePlatform::Android,
                          const std::map<std::string, int>& store = {}, Opening opening = Opening::ModeChoice,
                          const std::string& ads = kNoAds)
        : TempAssets(songs), GameOnAssets(TempAssets::root, platform, store, opening, ads) {}
    explicit GameScenario(const Json& chart, RuntimePlatform platform = RuntimePlatform::Android,
                          const std::map<std::string, int>& store = {}, Opening opening = Opening::ModeChoice,
                          const std::string& ads = kNoAds)
        : GameScenario(std::vector<Song>{{"Fixture", "Song", chart}}, platform, store, opening, ads) {}
    // Chooses a mode and waits out the 2.4 s count-down.
    void Play(bool original = true) {
        Click(original ? "ButtonOriginal" : "ButtonChallenge");
        Seconds(2.45);
    }
};

}  // namespace kf::test
