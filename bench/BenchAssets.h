// Songs made up for the benchmarks, in a temporary folder beside the shipped pictures and sounds, and the headless
// game from its start-up to an Original game played by the autoplay bot.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Game.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "platform/AppServices.h"
#include "platform/Base64.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/ProgressStore.h"
#include "platform/headless/HeadlessAudio.h"
#include "shell/Loader.h"

namespace kf::bench {

// A fresh folder whose sprites, sounds and music are the shipped ones, with an empty metadata folder for charts.
inline std::filesystem::path BenchAssetFolder(const char* prefix = "keyfall-bench") {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    std::filesystem::path root = mkdtemp(tmpl.data());
    for (const char* d : {"sprites", "sfx", "SoundNotes", "music"})
        std::filesystem::create_directory_symlink(std::filesystem::path(KF_ASSETS_DIR) / d, root / d);
    std::filesystem::create_directories(root / "metadata");
    return root;
}

// A chart at 120 beats a minute, one tile a beat unless a tile says otherwise.
inline Json BenchChart() { return Json{{"bpm", 120}, {"tickPerTile", 480}, {"author", "bench"}, {"tiles", Json::array()}}; }

// A song of `seconds` at two and a half tiles a second: plain tiles, long tiles and doubles in turn.
inline Json MixedChart(int seconds) {
    Json chart = BenchChart();
    int tick = 0;
    for (int i = 0; tick < seconds * 2.5 * 480; ++i) {
        const bool isLong = i % 7 == 3;
        Json notes = Json::array({{{"id", 48 + i % 36}, {"appear", 0}}});
        if (i % 5 == 2) notes.push_back({{"id", 52 + i % 30}, {"appear", tick + 120}});   // a double
        chart["tiles"].push_back({{"start", tick}, {"duration", isLong ? 960 : 480}, {"notes", notes}});
        tick += isLong ? 960 : 480;
    }
    return chart;
}

// A folder whose catalogue holds one level, "Song" by "Bench", with `chart`.
inline std::filesystem::path OneSongAssets(const Json& chart) {
    std::filesystem::path root = BenchAssetFolder();
    std::ofstream(root / "metadata" / "Bench-Song") << Base64Encode(chart.dump());
    std::ofstream(root / "catalogue.json")
        << R"({"Level":[{"id":1,"name":"Song","singer":"Bench","status":0,"rank":1,"price":300}]})";
    return root;
}

// The shipped catalogue, every level's chart a MixedChart of `seconds` (each level's notes shifted a little, so
// that songs differ), beside the shipped pictures, sounds and music: the menu as a player sees it, with songs short
// enough for a long session of them.
inline std::filesystem::path ShippedLevelsShortSongs(int seconds) {
    std::filesystem::path root = BenchAssetFolder();
    std::filesystem::copy_file(std::filesystem::path(KF_ASSETS_DIR) / "catalogue.json", root / "catalogue.json");
    std::ifstream in(std::filesystem::path(KF_ASSETS_DIR) / "catalogue.json");
    const Json catalogue = Json::parse(in);
    int shift = 0;
    for (const Json& level : catalogue.at("Level")) {
        Json chart = MixedChart(seconds);
        for (Json& tile : chart["tiles"])
            for (Json& note : tile["notes"]) note["id"] = 40 + (note["id"].get<int>() - 40 + shift) % 48;
        std::ofstream(root / "metadata" / (level.at("singer").get<std::string>() + "-" + level.at("name").get<std::string>()))
            << Base64Encode(chart.dump());
        shift = (shift + 5) % 48;
    }
    return root;
}

// The game from its start-up to an Original game played by the autoplay bot, with no ad covering a screen.
struct HeadlessBenchGame {
    explicit HeadlessBenchGame(const std::filesystem::path& assets) {
        EngineServices s;
        s.assets = assets;
        s.store = &store;
        s.audio = &audio;
        s.app = &app;
        engine = std::make_unique<Engine>(s);
        engine->input.platform = RuntimePlatform::Android;
        AppOptions options;
        options.ads = "fill=0,latency=0.05";
        session = BuildGame(*engine, options);
        // Through the start-up to the menu, then the play screen of the selected level.
        for (int i = 0; i < 60 * 15 && !Loader::instance; ++i) Frames(1);
        for (int i = 0; i < 60 * 15 && engine->Find("LOADOPEN"); ++i) Frames(1);
        Frames(40);
        if (Loader::instance) Loader::instance->LoadToPlay();
        Frames(40);
        // Original mode, as the mode choice's button does, then the count-down and the bot.
        DataManager::instance->isModeOriginal = true;
        engine->Find("ModeGame")->SetActive(false);
        GamePlayManager::instance->START_GAMEPLAY();
        Frames(150);
        session.autoplay(true);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step(1.f / 60.f);
    }
    MemoryStore store;
    HeadlessAudio audio;
    AppServices app;
    std::unique_ptr<Engine> engine;
    GameSession session;
};

}  // namespace kf::bench
