// The three texts of the menu's last-played panel: "<n>. <name>", "Bestscore: <score>", "<sprite=<stars>>".
#pragma once
#include <string>
#include <utility>

namespace kf {

struct InfoLevelPL {
    std::string nameSong;
    std::string BestScore;
    std::string BestStar;

    InfoLevelPL() = default;
    InfoLevelPL(std::string nameSong_, std::string BestScore_, std::string BestStar_)
        : nameSong(std::move(nameSong_)), BestScore(std::move(BestScore_)), BestStar(std::move(BestStar_)) {}
};

}  // namespace kf
