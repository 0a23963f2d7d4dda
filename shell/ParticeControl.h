// Plays, clears, stops, pauses, fades out and recolours every particle system on its object and below it, for
// buttons and screens to bind.
#pragma once
#include <vector>

#include "platform/Component.h"

namespace kf {

class ParticleSystem;

class ParticeControl : public Component {
public:
    // Every particle system on the object and below it, collected when the component is created.
    std::vector<ParticleSystem*> childrenParticleSytems;

    // Every system: cleared, played, its emission switched on.
    void Play();
    // Every playing system: its particles cleared.
    void Clear();
    // Every playing system: stopped (its live particles run out).
    void Stop();
    // Every playing system: paused.
    void Pause();
    // Every playing system: emission off, so the live particles run out.
    void Fade();
    // Every system, playing or not: the texture sheet's row idColor - 1 (colours are counted from 1).
    void ColorEF(int idColor);

protected:
    void Awake() override;
};

}  // namespace kf
