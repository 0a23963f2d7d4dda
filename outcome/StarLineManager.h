// The star line of a game: three slots (stars in Original mode, crowns in Challenge mode) and the image that flies
// into a slot each time a star is earned.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Sprites.h"
#include "platform/Tween.h"

namespace kf {

class Image;

class StarLineManager : public Component, public Singleton<StarLineManager> {
public:
    // --- designer-set ---
    // Per slot, the earned picture; its object is hidden until earned. The slots live inside the star line.
    std::vector<Image*> lstStar_On;
    std::vector<Image*> lstStar_Off;   // per slot, the empty picture; always shown with the line
    Image* StarMove = nullptr;         // flies into the slot of a new star
    Sprite sprStar_On, sprStar_Off;    // Original mode
    Sprite sprCrow_On, sprCrow_Offl;   // Challenge mode

    int iStar = 0;                     // stars shown so far in this game, 0..3

    // Flies the next star into its slot; the slot's earned picture appears when it lands, 1.75 s later.
    void ShowStar();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    // The flight in progress: killed when the line closes, so a star still in the air never lands in the slots
    // of the next game.
    Tween flight_;
};

}  // namespace kf
