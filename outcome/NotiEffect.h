// A short banner of two halves that sweep across the screen from opposite sides, then hide (the endless restart of
// Challenge mode, the start of the bonus gold rain).
#pragma once
#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class Image;
class TweenCurve;

class NotiEffect : public Component {
public:
    // --- designer-set ---
    Image* NotiLeft = nullptr;
    Image* NotiRight = nullptr;
    const TweenCurve* easeCustom = nullptr;   // the sweep's easing; null leaves the engine's default

    Tween sqNoti;                             // the banner's running sequence
    float xPosLeftOld = 0;                    // designed local x of each half, read when the banner first wakes
    float xPosRightOld = 0;

    // Activates the banner, sweeps each half to the mirror of its designed x over 1.5 s (faded in over 0.25 s,
    // out from 1.25 s to 1.75 s) and deactivates the banner at 1.75 s.
    void Play();

protected:
    void Awake() override;
    void OnDisable() override;
};

}  // namespace kf
