// Placeholder until the tweening engine lands.
#include "platform/Tween.h"

namespace kf {
void TweenEngine::Update(float) {}
void TweenEngine::KillTarget(const void*) {}
}  // namespace kf
