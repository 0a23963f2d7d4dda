// Writes the soak's catalogue and short charts, and links everything else from the shipped assets.
#include "tools/soak/SoakAssets.h"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/Base64.h"
#include "platform/Json.h"

namespace kf::soak {

namespace fs = std::filesystem;

namespace {

constexpr int kTick = 480;   // ticks per plain tile, as the shipped charts have

// A short chart: mostly plain tiles, with long tiles (two or three units) and doubles among them.
Json ShortChart(std::mt19937_64& rng, int tiles) {
    Json doc{{"bpm", 120}, {"tickPerTile", kTick}, {"author", "soak"}, {"tiles", Json::array()}};
    int start = 0;
    for (int i = 0; i < tiles; ++i) {
        const int note = 55 + static_cast<int>(rng() % 24);
        const int kind = static_cast<int>(rng() % 10);
        Json notes = Json::array();
        notes.push_back(Json{{"id", note}, {"appear", 0}});
        int duration = kTick;
        if (kind == 0 || kind == 1) {
            duration = kTick * (2 + kind);
            notes.push_back(Json{{"id", note + 3}, {"appear", kTick}});
        } else if (kind == 2 || kind == 3) {
            notes.push_back(Json{{"id", note + 4}, {"appear", 200}});   // a second note within half a tile: a double
        }
        doc["tiles"].push_back(Json{{"start", start}, {"duration", duration}, {"notes", notes}});
        start += duration;
    }
    return doc;
}

}  // namespace

SoakAssets::SoakAssets(const fs::path& shipped, const fs::path& parent, int shortSongs, uint64_t seed) {
    std::ifstream in(shipped / "catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    Json catalogue = Json::parse(text.str(), nullptr, false);
    if (!in || catalogue.is_discarded() || !catalogue.contains("Level") || !catalogue["Level"].is_array()) {
        error_ = "cannot read the shipped catalogue " + (shipped / "catalogue.json").string();
        return;
    }
    std::error_code ec;
    const fs::path root = parent / "assets";
    fs::create_directories(root / "metadata", ec);
    for (const char* d : {"sprites", "sfx", "SoundNotes", "music"}) {
        fs::create_directory_symlink(fs::absolute(shipped / d), root / d, ec);
        if (ec) {
            error_ = "cannot link " + (shipped / d).string() + ": " + ec.message();
            return;
        }
    }
    for (const auto& chart : fs::directory_iterator(shipped / "metadata", ec))
        fs::create_symlink(fs::absolute(chart.path()), root / "metadata" / chart.path().filename(), ec);

    // The short songs go between the shipped levels, so the first two (always unlocked) are one of each and every
    // page of the list shows both kinds.
    std::mt19937_64 rng(seed);
    const char* singers[] = {"Corvale", "Nimbrette", "Ostrand"};
    Json levels = Json::array();
    const Json& shippedLevels = catalogue["Level"];
    size_t next = 0;
    for (int s = 0; s < shortSongs || next < shippedLevels.size(); ++s) {
        if (s < shortSongs) {
            const std::string singer = singers[s % 3];
            const std::string name = "Soak Etude " + std::to_string(s + 1);
            const int price = (s % 2 == 0) ? 40 : 200;   // every other one on the Hot page
            levels.push_back(Json{{"id", 0}, {"name", name}, {"singer", singer}, {"status", s % 4}, {"rank", s + 1}, {"price", price}});
            std::ofstream(root / "metadata" / (singer + "-" + name)) << Base64Encode(ShortChart(rng, 16 + static_cast<int>(rng() % 45)).dump());
            isShort_.push_back(true);
        }
        if (next < shippedLevels.size()) {
            levels.push_back(shippedLevels[next++]);
            isShort_.push_back(false);
        }
    }
    for (size_t i = 0; i < levels.size(); ++i) levels[i]["id"] = static_cast<int>(i) + 1;
    std::ofstream out(root / "catalogue.json");
    out << Json{{"Level", levels}}.dump(1);
    if (!out) {
        error_ = "cannot write " + (root / "catalogue.json").string();
        return;
    }
    root_ = root;
}

bool SoakAssets::IsShort(int index) const {
    return index >= 0 && index < Levels() && isShort_[static_cast<size_t>(index)];
}

}  // namespace kf::soak
