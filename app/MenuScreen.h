// Builds the main menu: the last-played panel with the pulsing figure, the category tabs and the level list, the shop
// and settings pages, the bottom tabs, the gold gift and the rate prompt.
#pragma once
#include <string>

#include "platform/Math.h"

namespace kf {

class Engine;
class GameObject;
class GameManager;
class GameMenuManager;
class ListLevelV2;

// Designer values of the menu, in one place.
struct MenuLayout {
    static constexpr float kRowHeight = 140.f;
    static constexpr float kRowSpacing = 10.f;
    static constexpr float kListWidth = 700.f;
    static constexpr float kListTop = 252.f;       // UI units above the canvas centre
    static constexpr float kListBottom = -505.f;   // just above the bottom tabs
    // Row layout: each label's box, centred at a point of the row (UI units from the row's centre).
    struct Box {
        Vector2 pos, size;
    };
    static constexpr Box kId{{-310, 0}, {56, 56}};
    static constexpr Box kHead{{-232, 0}, {100, 100}};
    static constexpr Box kName{{-15, 28}, {300, 72}};
    static constexpr Box kSinger{{-15, -17}, {300, 32}};
    static constexpr Box kBestStar{{-15, -46}, {300, 36}};
    static constexpr Box kStatus{{272, 40}, {96, 44}};
    static constexpr Box kFav{{178, -24}, {70, 70}};
    static constexpr Box kPlay{{276, -24}, {124, 71}};
};

// The game's store package and privacy-policy address, until the product settings are read from their file.
struct ProductLinks {
    std::string idRate = "com.keyfall.game";
    std::string urlPolicy = "https://keyfall.example/privacy";
    // The cross-promotion panel's: the base address of its files, the default product's store page, and an extra
    // trusted CA file (a test server's; empty in the shipped game).
    std::string urlAds;
    std::string urlPackAgeDefault;
    std::string caFile;
};

struct MenuScreen {
    GameObject* root = nullptr;   // MENUGAME, inactive (the catalogue load activates it)
    GameObject* rate = nullptr;   // the rate prompt, inactive
    GameMenuManager* menu = nullptr;
    ListLevelV2* list = nullptr;
    GameManager* gameManager = nullptr;
};

MenuScreen BuildMenuScreen(Engine& engine, GameObject* canvas, const ProductLinks& links = {});

}  // namespace kf
