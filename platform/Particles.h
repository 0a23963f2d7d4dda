// Particle systems: an emitter on a UI object that spawns sprites at a rate and in bursts, moves them with speed and
// gravity, and changes their size and colour over their life, optionally stepping through a row of a texture sheet.
// Simulated in the component's Update (frame step 5); backends draw the live particles, the script's dump reports them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Sprites.h"

namespace kf {

// A designer range: each particle draws a value in [min, max] (both equal for a constant).
struct ParticleRange {
    float min = 0, max = 0;
    constexpr ParticleRange() = default;
    constexpr ParticleRange(float v) : min(v), max(v) {}   // not explicit: a constant reads as a plain number
    constexpr ParticleRange(float lo, float hi) : min(lo), max(hi) {}
    [[nodiscard]] float Draw() const;
};

// A colour key of a colour-over-life gradient, at a life fraction 0..1.
struct ParticleColorKey {
    float time = 0;
    Color color = Color::White();
};

// A texture-sheet animation: rows of frames (of one sheet, so a system draws in one batch). A particle shows the
// frames of the row `rowIndex` in order over its life, `cycles` times. A row may carry a tint (`rowColors`, white
// where missing), for sheets whose colour variants share one white picture.
struct ParticleSheetAnimation {
    bool enabled = false;
    std::vector<std::vector<Sprite>> rows;
    std::vector<Color> rowColors;
    int rowIndex = 0;
    float cycles = 1;
};

struct Particle {
    Vector2 position;    // UI units in the system's object space
    Vector2 velocity;    // UI units a second
    float age = 0;
    float lifetime = 1;
    float startSize = 10;
    float rotation = 0;  // degrees
    float spin = 0;      // degrees a second
    Color startColor = Color::White();
};

class ParticleSystem : public Component {
public:
    // --- designer-set ---
    float duration = 1.f;          // one pass of the emitter, seconds
    bool looping = true;           // passes repeat until Stop; otherwise the emitter stops after one pass
    bool playOnAwake = true;       // plays each time its object is activated
    ParticleRange startLifetime{1.f};
    ParticleRange startSpeed{100.f};
    ParticleRange startSize{20.f};
    ParticleRange startRotation{0.f};
    ParticleRange angularVelocity{0.f};
    Color startColor = Color::White();
    std::vector<Color> startColors;   // when set, each particle takes one of them at random instead of startColor
    float gravity = 0.f;           // UI units a second squared, pulling towards -y
    float rateOverTime = 10.f;     // particles a second while emitting
    struct Burst {
        float time = 0;            // seconds into a pass
        int count = 1;
    };
    std::vector<Burst> bursts;
    size_t maxParticles = 1000;
    // Where particles start and which way they go: a disc of `shapeRadius` around the object's origin, heading
    // along `directionDegrees` (0 = +x, 90 = +y) turned by up to half of `spreadDegrees` either way.
    float shapeRadius = 0.f;
    float directionDegrees = 90.f;
    float spreadDegrees = 360.f;
    // Size over life: the start size times a factor going linearly from sizeOverLife.min to sizeOverLife.max.
    ParticleRange sizeOverLife{1.f};
    // Colour over life, multiplied with the start colour; empty = white throughout.
    std::vector<ParticleColorKey> colorOverLife;
    Sprite sprite;                 // the picture of every particle unless the sheet animation is on
    ParticleSheetAnimation textureSheetAnimation;
    // Emission on or off: off lets the live particles run out while the system keeps playing.
    bool emissionEnabled = true;

    // --- control ---
    // Starts emitting from the top of a pass (or resumes after Pause, where it was).
    void Play();
    // Stops emitting; the live particles run out and the system is stopped once none is left.
    void Stop();
    // Freezes the system and its particles until Play.
    void Pause();
    // Removes every live particle; the system keeps its state otherwise.
    void Clear();

    // --- state ---
    // Playing: emitting passes (Stop and the end of a non-looping pass end it). Paused counts as playing.
    [[nodiscard]] bool isPlaying() const { return playing_; }
    [[nodiscard]] bool isPaused() const { return paused_; }
    // Stopped: not playing and no particle left.
    [[nodiscard]] bool isStopped() const { return !playing_ && particles_.empty(); }
    [[nodiscard]] bool isEmitting() const { return playing_ && !paused_ && emissionEnabled; }
    [[nodiscard]] size_t particleCount() const { return particles_.size(); }
    [[nodiscard]] const std::vector<Particle>& Particles() const { return particles_; }
    // Particles made since the component was created.
    [[nodiscard]] uint64_t EmittedTotal() const { return emitted_; }
    // Seconds into the current pass.
    [[nodiscard]] float PassTime() const { return passTime_; }

    // What a particle looks like now.
    [[nodiscard]] float SizeOf(const Particle& p) const;
    [[nodiscard]] Color ColorOf(const Particle& p) const;
    [[nodiscard]] Sprite SpriteOf(const Particle& p) const;

    // One step of `dt` seconds: ages and moves the live particles, drops the expired ones, then emits. Update calls
    // it with the frame's time; tests and benchmarks may call it directly.
    void Simulate(float dt);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Emit(int count);
    std::vector<Particle> particles_;
    double emitCarry_ = 0;        // fractional particles owed by the rate
    float passTime_ = 0;
    bool playing_ = false;
    bool paused_ = false;
    uint64_t emitted_ = 0;
};

}  // namespace kf
