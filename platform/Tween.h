// The tweening engine (placeholder interface; the full engine replaces this file).
#pragma once
#include <cstddef>

namespace kf {

class TweenEngine {
public:
    void Update(float dt);
    void KillTarget(const void* target);
    [[nodiscard]] size_t ActiveCount() const { return 0; }
};

}  // namespace kf
