// The tweening engine: values of objects and components animated over time, sequences of them, loops, easing
// and callbacks. The engine owns every tween; game code holds a `Tween` handle and chains settings on it:
//
//   Tweens::Fade(imgNote, 0.f, 0.1f).SetEase(Ease::Linear).OnComplete([this] { ... });
//   Tween sq = Tweens::Sequence();
//   sq.Append(Tweens::MoveY(obj, 100, 0.5f)).Join(Tweens::Fade(img, 1, 0.5f)).AppendInterval(0.2f).AppendCallback(f);
//
// Frame rule. A tween made at any moment of frame F (in a component's Update, a routine, a tween callback) or between
// frames F and F+1 is first advanced in the tween phase of frame F+1, and from then on by each frame's dt: its
// elapsed time after k frames is exactly the sum of those k dts. It reaches its end in the first update where
// elapsed >= delay + duration x loops (less 10 us, so float frame times that add up to the duration count as
// reaching it). So a 0.5 s tween made before 30 frames of 1/60 s completes in the 30th, and one made during frame F
// completes in frame F+30, when Seconds(0.5) of a routine started in F also resumes. A finished step's leftover time
// is never dropped: loops and the steps of a sequence are positions on one timeline computed from the elapsed time,
// so they never drift from the clock.
//
// "Set at once": a tween of zero duration and no delay is applied inside the call that makes it (start and end
// callbacks chained onto it run at once too). Appending it to a sequence or giving it a delay undoes that and lets
// it run in its turn instead.
//
// Start values are read when a tween starts (its first update after the delay; inside a sequence, when the
// sequence reaches it), unless From or ChangeStartValue fixed them. From values are applied at once.
//
// Lifetime. A tween dies when it completes, when it is killed (it never completes then and OnComplete never runs)
// or when its target is destroyed (the engine calls KillTarget for every destroyed object and component). A handle
// to a dead tween is harmless: every call on it does nothing and queries read "not active". OnKill runs at every
// death, also when the target is destroyed with its scene, so it should touch nothing but the tween's own target.
// Tweens on inactive objects keep running; kill them when the object is deactivated if they should stop.
//
// Safety. Callbacks may make and kill tweens (themselves included) and destroy objects: the walk of a frame is never
// disturbed (new tweens wait for the next frame, dead ones are forgotten after the walk). A callback that throws is
// logged and kills its own tween; nothing escapes the frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/AnimationCurve.h"
#include "platform/Ease.h"
#include "platform/Math.h"

namespace kf {

class GameObject;
class Component;
class Graphic;
class Image;
class CanvasGroup;
class AudioSource;
class TweenEngine;
struct TweenNode;

enum class LoopType : uint8_t {
    Restart,       // each pass starts again from the start value
    Yoyo,          // passes alternate forward and backward
    Incremental,   // each pass starts where the last ended (adds the end - start difference); a sequence restarts
};

// A handle to one tween or sequence. Cheap to copy; safe after the tween has died.
class Tween {
public:
    Tween() = default;

    // --- settings (chain them right after making the tween; most are fixed once it has started) ---
    Tween SetEase(Ease ease);
    Tween SetEase(const AnimationCurve& curve);    // the curve is copied; its time is scaled so its last key is the end
    Tween SetEase(const TweenCurve* curve);        // a curve set on an object; null keeps the current easing
    Tween SetLoops(int loops, LoopType type = LoopType::Restart);   // -1 = forever; 0 counts as 1
    Tween SetDelay(float seconds);
    Tween SetRelative(bool relative = true);       // the end value is an offset from the start value
    // The key KillTarget matches besides the object or component the tween writes (which it always matches).
    Tween SetTarget(const GameObject* target);
    Tween SetTarget(const Component* target);
    // Start from the given end value and go to the current value.
    Tween From();
    // Start from `value` (applied at once) and go to the end value. A float fills every component of a 2D value.
    Tween From(float value);
    Tween From(Vector2 value);
    Tween From(Color value);
    // A new start value; a tween already running continues from it on its next update.
    Tween ChangeStartValue(float value);
    Tween ChangeStartValue(Vector2 value);
    Tween ChangeStartValue(Color value);

    // --- callbacks ---
    Tween OnStart(std::function<void()> f);          // first update after the delay
    Tween OnUpdate(std::function<void()> f);         // every update, after the value was written
    Tween OnStepComplete(std::function<void()> f);   // end of each loop pass, the last included
    Tween OnComplete(std::function<void()> f);       // reached its end (never after Kill)
    Tween OnKill(std::function<void()> f);           // died, for whatever reason (runs once)

    // --- sequences (on a handle made by Tweens::Sequence; a tween joins only one sequence, before either starts;
    //     a tween with endless loops counts as one pass inside a sequence) ---
    Tween Append(Tween t);                   // after everything so far
    Tween Join(Tween t);                     // at the same time as the last appended (or inserted) step
    Tween Insert(float atTime, Tween t);     // at a time of the sequence's own timeline
    Tween AppendInterval(float seconds);
    Tween PrependInterval(float seconds);    // moves everything later
    Tween AppendCallback(std::function<void()> f);
    Tween InsertCallback(float atTime, std::function<void()> f);

    // --- control (of top-level tweens; a tween inside a sequence follows its sequence) ---
    void Kill(bool complete = false);        // complete = jump to the end (and run OnComplete) first
    void Complete();                         // jump to the end; with endless loops, to the end of the current pass
    void Pause();
    void Play();
    void Restart();                          // back to the start values, playing, delay included

    // --- queries ---
    [[nodiscard]] bool IsActive() const;     // alive: not yet completed or killed
    [[nodiscard]] bool IsPlaying() const;    // alive and not paused
    [[nodiscard]] float Elapsed() const;     // seconds after the delay, loops included
    [[nodiscard]] float Duration() const;    // one pass (for a sequence: its timeline so far)
    [[nodiscard]] bool Valid() const { return id_ != 0; }

private:
    friend class TweenEngine;
    Tween(uint32_t slot, uint64_t id) : slot_(slot), id_(id) {}
    [[nodiscard]] TweenNode* Node() const;
    uint32_t slot_ = 0;
    uint64_t id_ = 0;
};

// The engine's tween runner, owned by Engine (Engine::Current().tweens()).
class TweenEngine {
public:
    TweenEngine();
    ~TweenEngine();
    TweenEngine(const TweenEngine&) = delete;
    TweenEngine& operator=(const TweenEngine&) = delete;

    // Advances every running tween by dt (the engine's tween phase).
    void Update(float dt);
    // Kills every tween that writes to `target` or was given it with SetTarget; `complete` jumps top-level ones
    // to their end first. Called by the engine for each destroyed object and component.
    void KillTarget(const void* target, bool complete = false);
    [[nodiscard]] bool IsTweening(const void* target) const;
    // Live top-level tweens (a sequence counts once).
    [[nodiscard]] size_t ActiveCount() const;

    // Makes a node (used by Tweens::...). Advanced from the next frame's tween phase, see the frame rule above.
    [[nodiscard]] TweenNode& Make(uint8_t kind);
    [[nodiscard]] Tween HandleOf(const TweenNode& n) const;
    // Starts a fresh tween that is already complete at its creation (zero duration, no delay).
    void Launch(TweenNode& n);
    [[nodiscard]] TweenNode* Find(uint32_t slot, uint64_t id) const;

    // Internal steps used by the handle.
    void GotoPosition(TweenNode& n, double pos);
    void Die(TweenNode& n);
    void Revert(TweenNode& n);
    void Complete(TweenNode& n);
    void Restart(TweenNode& n);
    void RunCallback(TweenNode& n, const std::function<void()>& f);
    // From: `value` null starts from the end value and goes to the current one. Applied at once.
    void SetFrom(TweenNode& n, const float* value);
    void ChangeStart(TweenNode& n, const float* value);

private:
    void Release(TweenNode& n);
    void Capture(TweenNode& n);
    void Apply(TweenNode& n, int loop, float t);
    void Write(TweenNode& n, const float* v);
    void Read(const TweenNode& n, float* v) const;
    void RenderSequence(TweenNode& sq, double from, double to);
    void RewindSequence(TweenNode& sq);
    [[nodiscard]] bool FrameStartedWithoutTweens() const;

    std::vector<std::unique_ptr<TweenNode>> nodes_;   // storage by slot
    std::vector<uint32_t> freeSlots_;
    std::vector<TweenNode*> active_;                  // top-level tweens, in creation order
    std::vector<TweenNode*> added_;                   // made since the last update began
    std::vector<TweenNode*> scratch_;
    uint64_t updates_ = 0;
    uint64_t lastUpdateFrame_ = UINT64_MAX;
    bool updating_ = false;
    friend class Tween;
};

// Makers of tweens. Each reaches Engine::Current().tweens(). Positions, sizes and angles are in the object's local
// UI or scene units and degrees (counter-clockwise; angles interpolate numerically, so 0 -> 360 is a full turn).
namespace Tweens {

// Transform.
Tween Move(GameObject* o, Vector2 end, float duration);        // local position
Tween MoveX(GameObject* o, float end, float duration);
Tween MoveY(GameObject* o, float end, float duration);
Tween MoveWorld(GameObject* o, Vector2 end, float duration);   // scene position
Tween Scale(GameObject* o, Vector2 end, float duration);
Tween Scale(GameObject* o, float end, float duration);         // uniform
Tween ScaleY(GameObject* o, float end, float duration);
Tween Rotate(GameObject* o, float endDegrees, float duration);

// UI rectangle.
Tween Size(GameObject* o, Vector2 end, float duration);
Tween Width(GameObject* o, float end, float duration);
Tween AnchorPosX(GameObject* o, float end, float duration);
Tween AnchorPosY(GameObject* o, float end, float duration);

// Colour and alpha. The GameObject form fades the object's own Graphic (or CanvasGroup when it has no Graphic):
// KillTarget of the object or of that component kills it.
Tween Fade(Graphic* g, float endAlpha, float duration);
Tween Fade(CanvasGroup* g, float endAlpha, float duration);
Tween Fade(AudioSource* s, float endVolume, float duration);
Tween Fade(GameObject* o, float endAlpha, float duration);
Tween Tint(Graphic* g, Color end, float duration);   // the Graphic's colour, alpha included
Tween Fill(Image* img, float endAmount, float duration);

// Punch: swings from the start value towards start + punch and back, `vibrato` swings per second, each back-swing
// reaching `elasticity` (0..1) of the forward one past the start; always ends exactly on the start value.
Tween PunchScale(GameObject* o, Vector2 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween PunchRotation(GameObject* o, float punchDegrees, float duration, int vibrato = 10, float elasticity = 1);
// Shake: `vibrato` random jolts per second of up to `strength`, each turned from the opposite of the last by up to
// `randomness` degrees (0..180); `fadeOut` shrinks them to 0; `snapping` rounds positions to whole units. Draws from
// kf::Random when the shake starts; ends exactly on the start value.
Tween ShakePosition(GameObject* o, float duration, float strength = 1, int vibrato = 10, float randomness = 90,
                    bool snapping = false, bool fadeOut = true);
Tween ShakeRotation(GameObject* o, float duration, float strength = 90, int vibrato = 10, float randomness = 90,
                    bool fadeOut = true);

// Number counters: `setter` gets the value after every update; the last call has exactly `to`.
Tween Count(int from, int to, float duration, std::function<void(int)> setter);
Tween Count(float from, float to, float duration, std::function<void(float)> setter);
// Any float: `getter` is read once at the start, `setter` gets the value after every update.
Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);

// An empty sequence; fill it with Append, Join, Insert, intervals and callbacks before the next frame.
Tween Sequence();

// Kill (or complete) every tween of a target.
void Kill(const GameObject* target, bool complete = false);
void Kill(const Component* target, bool complete = false);
[[nodiscard]] bool IsTweening(const GameObject* target);
[[nodiscard]] bool IsTweening(const Component* target);

}  // namespace Tweens

}  // namespace kf
