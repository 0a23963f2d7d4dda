// What the automation script's dump reports of a particle system: its state and its live particles, so a headless
// run can check the effects that a window would show.
#pragma once
#include "platform/Json.h"

namespace kf {

class ParticleSystem;

// {"playing", "paused", "emitting", "alive", "emitted", "row", "sprite", and "bounds" [x0, y0, x1, y1] of the live
// particles' centres in the object's space when any is alive}.
[[nodiscard]] Json DumpParticles(const ParticleSystem& ps);

}  // namespace kf
