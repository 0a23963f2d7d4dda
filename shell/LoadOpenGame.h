// The first scene's only component: asks for 60 frames a second and, 0.2 s later, opens the main scene. Meanwhile it
// runs the main scene's loads that the game hands it, one a frame, so that the frame that opens the scene only makes
// its objects; loads not done by then (decodes still under way off the game's thread) keep it up to 0.3 s longer.
#pragma once
#include <functional>

#include "platform/Component.h"

namespace kf {

class LoadOpenGame : public Component {
public:
    static constexpr const char* kMainScene = "GamePlay";
    static constexpr float kBootSeconds = 0.2f;
    static constexpr double kMostExtraSeconds = 0.3;

    // Calls up to the composition root, which fills them. PrepareNext runs the next load of the main scene, false
    // once none is left; empty, nothing runs ahead.
    struct Hooks {
        std::function<bool()> PrepareNext;
    } hooks;

protected:
    void Start() override;
    void Update() override;

private:
    void Open();
    double dueAt_ = -1;   // when the boot's time was up; -1 before
    bool opened_ = false;
};

}  // namespace kf
