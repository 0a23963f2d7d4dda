// The group operations over the collected particle systems.
#include "shell/ParticeControl.h"

#include "platform/GameObject.h"
#include "platform/Particles.h"

namespace kf {

void ParticeControl::Awake() {
    childrenParticleSytems.clear();
    // Collected once and kept as raw pointers that the other methods use without a null check, so
    // these systems must outlive the calls.
    gameObject->GetComponentsInChildren<ParticleSystem>(childrenParticleSytems, true);
}

void ParticeControl::Play() {
    for (ParticleSystem* ps : childrenParticleSytems) {
        ps->Clear();
        ps->Play();
        // Undoes an earlier Fade, which leaves emission off; without this a replayed system would
        // stay empty.
        if (!ps->emissionEnabled) ps->emissionEnabled = true;
    }
}

void ParticeControl::Clear() {
    for (ParticleSystem* ps : childrenParticleSytems)
        if (ps->isPlaying()) ps->Clear();
}

void ParticeControl::Stop() {
    for (ParticleSystem* ps : childrenParticleSytems)
        if (ps->isPlaying()) ps->Stop();
}

void ParticeControl::Pause() {
    for (ParticleSystem* ps : childrenParticleSytems)
        if (ps->isPlaying()) ps->Pause();
}

void ParticeControl::Fade() {
    // Only the flag changes here, and it stays off until the next Play.
    for (ParticleSystem* ps : childrenParticleSytems)
        if (ps->isPlaying()) ps->emissionEnabled = false;
}

void ParticeControl::ColorEF(int idColor) {
    // Colour 1 selects row 0 and colour 3 row 2; 0 would give -1, so callers start at 1.
    for (ParticleSystem* ps : childrenParticleSytems) ps->textureSheetAnimation.rowIndex = idColor - 1;
}

}  // namespace kf
