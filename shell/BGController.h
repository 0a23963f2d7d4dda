// The play screen's background colour cycle: a stack of backgrounds (one per colour step), images tinted in the
// step's colour and a moon that moves with each step. Reset to step 0 for every game, one step on at every star.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Routine.h"

namespace kf {

class GameObject;
class Image;

class BGController : public Component, public Singleton<BGController> {
public:
    // --- designer-set ---
    std::vector<Image*> lstBG;            // one full-screen background per step, in step order
    std::vector<Image*> lstMoon;          // one moon picture per step, children of rectMoon
    std::vector<Image*> lstChangeColor;   // tinted in the current step's colour
    std::vector<Color> lstColor;          // one colour per step (at most four: the moon has four places)
    GameObject* rectMoon = nullptr;       // the moon holder

    std::vector<float> lstXMoon{-200.f, -50.f, 250.f, 50.f};   // moon holder's local x per step
    std::vector<float> lstYMoon;          // its local y per step, from where it was placed (filled once)
    int idColor = 0;                      // current step
    int idColor_old = 0;                  // the step before the last change
    bool isLoadSingle = false;            // lstYMoon has been filled
    bool isLoadDone = false;              // false while a reset runs

    // Back to step 0 over a few frames (one per background after the first, one per tinted image); isLoadDone
    // turns true when it is done.
    void LoadData();
    // One step on (wrapping after the last colour), with 0.5 s fades, tints and moon move.
    void NextColor();

    static constexpr float kStepSeconds = 0.5f;

protected:
    void Update() override;

private:
    Routine ResetSteps();
    [[nodiscard]] Image* Background(int i) const;
    [[nodiscard]] Image* Moon(int i) const;
    [[nodiscard]] Vector2 MoonPlace(int step) const;
    void CheckLists();
    bool listsChecked_ = false;
};

}  // namespace kf
