// The dump of a particle system.
#include "platform/ParticleDump.h"

#include <algorithm>
#include <cmath>

#include "platform/Particles.h"

namespace kf {

namespace {
// Copies a particle system's state into a JSON object and folds its live positions into one box,
// rounded in double to one decimal so that 12.34f is written as 12.3 without a widened float's
// trailing digits.
double Round1(float v) { return std::round(static_cast<double>(v) * 10.0) / 10.0; }
}  // namespace

Json DumpParticles(const ParticleSystem& ps) {
    Json j;
    j["playing"] = ps.isPlaying();
    j["paused"] = ps.isPaused();
    j["emitting"] = ps.isEmitting();
    j["alive"] = ps.particleCount();
    j["emitted"] = ps.EmittedTotal();
    j["row"] = ps.textureSheetAnimation.rowIndex;
    j["sprite"] = ps.sprite.Name();
    const auto& all = ps.Particles();
    if (!all.empty()) {
        // Starting from the first particle rather than from zero keeps the origin out of a box
        // that lies away from it.
        float x0 = all[0].position.x, y0 = all[0].position.y, x1 = x0, y1 = y0;
        for (const Particle& p : all) {
            x0 = std::min(x0, p.position.x);
            y0 = std::min(y0, p.position.y);
            x1 = std::max(x1, p.position.x);
            y1 = std::max(y1, p.position.y);
        }
        j["bounds"] = {Round1(x0), Round1(y0), Round1(x1), Round1(y1)};
    }
    return j;
}

}  // namespace kf
