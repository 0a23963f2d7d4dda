// The frame clock: seconds since start, this frame's duration and the frame number. Set by the engine each frame.
#pragma once
#include <cstdint>

namespace kf {

class Time {
public:
    [[nodiscard]] static double time() { return time_; }
    [[nodiscard]] static float deltaTime() { return deltaTime_; }
    [[nodiscard]] static uint64_t frameCount() { return frame_; }
private:
    friend class Engine;
    static inline double time_ = 0;
    static inline float deltaTime_ = 0;
    static inline uint64_t frame_ = 0;
};

}  // namespace kf
