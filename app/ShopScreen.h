// Builds the theme shop's page of the menu: the large preview, the four action objects and one item button per
// theme of the art, plus the coming-soon item.
#pragma once
#include <array>
#include <cstdint>

namespace kf {

class Engine;
class GameObject;
class ShopManager;

// Designer values of the shop: each theme's way to be obtained, in theme id order (ids index the play screen's
// themes and the previews).
struct ShopLayout {
    struct Theme {
        int32_t type;    // 2 = gold, anything else = a rewarded ad
        int32_t price;   // gold
    };
    static constexpr std::array<Theme, 6> kThemes{{{2, 0}, {2, 300}, {1, 0}, {2, 600}, {0, 0}, {3, 0}}};
};

// Fills the menu's shop page (`page`, inactive until its tab is pressed) and returns its manager.
ShopManager* BuildShopScreen(Engine& engine, GameObject* page);

}  // namespace kf
