// Builds the screens that follow a game: the continue offer, the bonus gold rain, the results, the gold counter and
// the reward overlay, with their designer values, and wires them into the game controller.
#pragma once

namespace kf {

class Engine;
class GameObject;

// Designer values of the outcome screens, in one place.
struct OutcomeLayout {
    // The results' sliding parts sit off screen until the reveal slides them to their final anchored 0.
    static constexpr float kX2GoldDesignedX = 720.f;
    static constexpr float kMenuDesignedY = -420.f;
    // The rain object waits above the play area before its first rain (its lines are made there, invisible).
    static constexpr float kRainDesignedY = 1280.f;
    static constexpr int kRewardCoins = 10;
};

// `play` is the play screen (its GamePlayManager gets Continues, EndGame and NodeGold); the
// results, the gold counter and the reward overlay go under `canvas`, over the play screen. Call it after
// BuildPlayScreen and before the play screen is activated.
void BuildOutcomeScreens(Engine& engine, GameObject* canvas, GameObject* play);

}  // namespace kf
