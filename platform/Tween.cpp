// The tweening engine. Every tween is a node at a position on its own timeline (delay, then its passes); each
// frame a top-level node moves by dt and everything it shows is computed from that position alone, so nothing
// accumulates error and leftover time of a finished pass or step is never lost. Sequences place their steps on
// their timeline and bring each step to the matching position of its own.
#include "platform/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <string>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/UI.h"

namespace kf {

namespace {

// Float frame times that add up to a duration may fall a hair short of it; this much short counts as reached.
constexpr double kEps = 1e-5;
// The span of an endless top-level tween, so its position can grow without meeting an end.
// Complete makes the loops finite before it asks for the span.
constexpr double kForever = std::numeric_limits<double>::infinity();

// The kind picks the branch in Read, Write and Apply and, with it, the type `component` is cast to
// without a check. A maker must therefore pair each component kind with the matching component
// class.
enum Kind : uint8_t {
    kMove, kMoveWorld, kScale, kRotate, kSize, kAnchor,
    kGraphicAlpha, kTint, kGroupAlpha, kVolume, kFill,
    kPunchPosition, kPunchScale, kPunchRotation, kShakePosition, kShakeRotation,
    kFloatTo, kCountInt, kCountFloat, kSequence,
};

// Counts from 1, because id 0 marks a released node and Find refuses it.
uint64_t NextId() {
    // Shared by every engine, so a handle kept from an engine that is gone never matches a node of the next one.
    static uint64_t next = 0;
    return ++next;
}

}  // namespace

// Entries stay in the order they were added, not sorted by `start`, and RenderSequence walks them
// in that order. The node belongs to the engine's `nodes_`; the pointer here does not own it, but
// Release hands a step's slot back together with its sequence.
struct SeqEntry {
    TweenNode* node = nullptr;            // a step, or null for a callback
    double start = 0;                     // on the sequence's timeline
    std::function<void()> callback;
};

// The whole state of one tween or sequence. Nodes are recycled, so outside code holds a slot and
// an id rather than a pointer, and a handle whose id no longer matches finds nothing.
struct TweenNode {
    uint64_t id = 0;
    uint32_t slot = 0;
    Kind kind = kMove;
    const void* target = nullptr;         // SetTarget key
    GameObject* object = nullptr;         // object written
    Component* component = nullptr;       // component written
    uint8_t comps = 1;                    // value components: 1, 2 or 4
    uint8_t axes = 3;                     // which of x (1) and y (2) a 2D tween writes
    // Read from the object by Capture when the delay is over, unless `startFixed` says that a
    // start was given.
    float start[4]{};
    float end[4]{};
    float endGiven[4]{};                  // the end as asked (an offset when relative)
    int istart = 0, iend = 0;             // integer counter
    double duration = 0;                  // one pass; for a sequence its timeline
    double delay = 0;
    double pos = 0;                       // position on its own timeline, delay included
    int loops = 1;                        // -1 forever
    LoopType loopType = LoopType::Restart;
    // `doneLoops` counts passes that have ended and `loopNow` is the index of the one on show. At
    // the end of three passes they are 3 and 2.
    int doneLoops = 0;                    // passes completed at `pos`
    int loopNow = 0;                      // pass shown at `pos`
    Ease ease = kDefaultEase;
    bool useCurve = false;
    AnimationCurve curve;
    // punch and shake
    float punch[2]{};
    float strength = 1, elasticity = 1, randomness = 90;
    int vibrato = 10;
    bool fadeOut = true, snapping = false;
    std::vector<Vector2> jolts;           // shake offsets, drawn at the start
    // callbacks and setters
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
    std::function<float()> getter;
    std::function<void(float)> setFloat;
    std::function<void(int)> setInt;
    // sequences
    TweenNode* parent = nullptr;
    std::vector<SeqEntry> entries;
    // Where the latest step was placed, which is where Join puts the next one.
    double lastStart = 0;
    double seqTime = -1;                  // timeline position shown; -1 before the pass's first render
    uint64_t firstUpdate = 0;             // the engine update that first advances it
    bool started = false, complete = false, dead = false, paused = false;
    // Such a node is already dead, yet it stays findable until the next Update releases it. The
    // setters chained after its maker rely on that to undo it and run it again.
    bool atOnce = false;                  // applied and completed by the call that made it
    bool relative = false, startFixed = false;

    // A step of a sequence does not count as endless, since its sequence needs a finite span to
    // place what follows.
    [[nodiscard]] bool Infinite() const { return loops < 0 && !parent; }
    // The delay is counted once and not per pass: a delay of 0.5 and three passes of 2 seconds
    // give 6.5. With zero duration the loops add nothing and only the delay is left.
    [[nodiscard]] double Span() const {
        if (duration <= 0) return delay;
        return Infinite() ? kForever : delay + duration * std::max(loops, 1);
    }
};

namespace {

// Sets the flag for a scope and puts the old value back, also when an exception leaves the scope.
// Scopes nest: one made with `on` false inside a silent one stays silent, because the old value is
// or-ed in.
struct Silence {
    explicit Silence(bool& flag, bool on = true) : flag_(flag), old_(flag) { flag_ = old_ || on; }
    ~Silence() { flag_ = old_; }
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;
    bool& flag_;
    bool old_;
};

// Callbacks are silenced while a sequence is rewound; one flag for the whole (single-threaded) engine.
bool gSilent = false;

// Gives the share of the punch to add at progress `p`. With 4 segments and elasticity 1 the keys
// are 0, 1, -2/3, 1/3, 0, so p = 0.25 gives 1 and p = 0.5 gives -2/3. `segments` must be at least
// 2, as the amplitude divides by segments - 1; Segments sees to that.
float PunchShape(float p, int segments, float elasticity) {
    // Keys: 0, +1, -e*a2, +a3, -e*a4, ... , 0, with the amplitude falling linearly; smooth between keys.
    if (p <= 0 || p >= 1) return 0;
    const float x = p * segments;
    // Rounding can bring `x` up to `segments` when p is just below 1; the limit keeps `i` on the
    // last segment.
    const int i = std::min(static_cast<int>(x), segments - 1);
    const float f = x - i;
    auto key = [&](int k) -> float {
        if (k <= 0 || k >= segments) return 0;
        const float amp = static_cast<float>(segments - k) / static_cast<float>(segments - 1);
        return (k % 2 == 1) ? amp : -elasticity * amp;
    };
    const float a = key(i), b = key(i + 1);
    // A half cosine from 0 to 1, flat at both ends, so the swing slows down into each key.
    const float s = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * f);
    return a + (b - a) * s;
}

// Vibrato is swings per second: 10 over half a second gives 5 segments. Short or zero durations
// are raised to 2, the fewest that leave one key between the resting ends.
int Segments(double duration, int vibrato) { return std::max(2, static_cast<int>(vibrato * duration)); }

}  // namespace

// --- the engine ---

TweenEngine::TweenEngine() = default;
// Defaulted here because TweenNode is a complete type only in this file, and destroying the owned
// nodes needs that.
TweenEngine::~TweenEngine() = default;

// Takes a released slot or adds a new one and returns a node with default settings, already queued
// in `added_`. Each node is its own allocation, so the reference stays good when `nodes_` grows.
// The caller fills it in before the next Update.
TweenNode& TweenEngine::Make(uint8_t kind) {
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(std::make_unique<TweenNode>());
    }
    TweenNode& n = *nodes_[slot];
    // Reuse the node, keeping the capacity of its lists.
    auto entries = std::move(n.entries);
    auto jolts = std::move(n.jolts);
    entries.clear();
    jolts.clear();
    // Clears what the former tween left behind. The two lists were moved out first, so their
    // memory outlives this assignment.
    n = TweenNode{};
    n.entries = std::move(entries);
    n.jolts = std::move(jolts);
    // The fresh id is what makes handles to the slot's former tween stale.
    n.id = NextId();
    n.slot = slot;
    n.kind = static_cast<Kind>(kind);
    n.loopType = LoopType::Restart;
    if (n.kind == kSequence) n.ease = Ease::Linear;
    // Update raises `updates_` before it compares, so +1 means the next Update. If this frame's
    // Update is still to come, that one is skipped, or the tween would move by a dt that passed
    // before it was made: made at count 10, it is skipped at 11 and first moves at 12.
    n.firstUpdate = updates_ + (FrameStartedWithoutTweens() ? 2 : 1);
    added_.push_back(&n);
    return n;
}

// True inside a frame whose tween update has not run yet. During the update itself it is false,
// because a tween made there waits in `added_` for the next one anyway.
bool TweenEngine::FrameStartedWithoutTweens() const {
    const Engine* e = Engine::CurrentOrNull();
    return e && e->InFrame() && !updating_ && lastUpdateFrame_ != Time::frameCount();
}

Tween TweenEngine::HandleOf(const TweenNode& n) const { return Tween(n.slot, n.id); }

// The slot leads straight to the node, and the id tells whether the slot still holds the same
// tween. A dead node that is not yet released is still found, so callers check `dead` where it
// matters.
TweenNode* TweenEngine::Find(uint32_t slot, uint64_t id) const {
    if (id == 0 || slot >= nodes_.size()) return nullptr;
    TweenNode* n = nodes_[slot].get();
    return n->id == id ? n : nullptr;
}

// Plays a tween of zero length and no delay through to its end within the current call: the end
// value is written, callbacks run and the node dies. An exception is logged and kills the tween
// instead of reaching the code that made it.
void TweenEngine::Launch(TweenNode& n) {
    try {
        GotoPosition(n, 0);
    } catch (const std::exception& ex) {
        Log::Error(std::string("tween failed when set at once: ") + ex.what());
        Die(n);
    }
    // Set last, since the run above leaves the node dead, and this flag is what tells such a node
    // from one that was really killed.
    n.atOnce = true;
}

// Moves the top-level tweens by `dt` and then clears out the dead ones. Tweens that callbacks make
// during the walk collect in `added_`, so `active_` keeps its size until the walk is over.
void TweenEngine::Update(float dt) {
    ++updates_;
    lastUpdateFrame_ = Time::frameCount();
    for (TweenNode* n : added_) active_.push_back(n);
    added_.clear();
    updating_ = true;
    const size_t count = active_.size();
    for (size_t i = 0; i < count; ++i) {
        TweenNode& n = *active_[i];
        // Steps are skipped because their sequence moves them; moving them here too would advance
        // them twice.
        if (n.dead || n.parent || n.paused || updates_ < n.firstUpdate) continue;
        try {
            // Each tween has its own try block, so one that throws is killed while the others
            // still move this frame.
            GotoPosition(n, n.pos + dt);
        } catch (const std::exception& ex) {
            Log::Error(std::string("tween failed and was killed: ") + ex.what());
            Die(n);
        } catch (...) {
            Log::Error("tween failed and was killed");
            Die(n);
        }
    }
    updating_ = false;
    // Dead tweens are forgotten here, after the walk; tweens moved into a sequence just leave the list.
    size_t keep = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
        TweenNode* n = active_[i];
        // This test must come before the one for `dead`. Release leaves `parent` set, so a step
        // already released with its sequence earlier in this loop is only dropped here. Releasing
        // it again would put its slot on the free list twice.
        if (n->parent) continue;
        if (n->dead) {
            // Slots are freed here and not in Die, so node pointers held further up the call stack
            // stay valid while callbacks kill tweens.
            Release(*n);
            continue;
        }
        active_[keep++] = n;
    }
    active_.resize(keep);
}

// Gives back the node and, through its entries, the nodes of its steps. The functions are cleared
// now rather than when the slot is reused, so whatever they captured is let go at once.
void TweenEngine::Release(TweenNode& n) {
    for (SeqEntry& e : n.entries)
        if (e.node) Release(*e.node);
    n.id = 0;
    n.onStart = n.onUpdate = n.onStepComplete = n.onComplete = n.onKill = nullptr;
    n.getter = nullptr;
    n.setFloat = nullptr;
    n.setInt = nullptr;
    n.entries.clear();
    freeSlots_.push_back(n.slot);
}

// An exception in a callback does not spread: it is logged and the tween dies, which may in turn
// run its onKill. Code that fires a callback in the middle of its work therefore checks `dead`
// afterwards.
void TweenEngine::RunCallback(TweenNode& n, const std::function<void()>& f) {
    if (gSilent || !f) return;
    try {
        f();
    } catch (const std::exception& ex) {
        Log::Error(std::string("tween callback failed, tween killed: ") + ex.what());
        Die(n);
    } catch (...) {
        Log::Error("tween callback failed, tween killed");
        Die(n);
    }
}

namespace {
// Runs a callback member of a node; the callback may replace itself (it is moved out while it runs).
template <class Runner>
void Fire(TweenNode& n, std::function<void()> TweenNode::*member, Runner&& run) {
    // The member is empty while its function runs, so a nested firing of the same callback does
    // nothing, and assigning a new one does not destroy the function being executed.
    if (gSilent || !(n.*member)) return;
    std::function<void()> f = std::move(n.*member);
    n.*member = nullptr;
    run(f);
    // Put back for the next pass, unless the callback installed another one or the node was
    // released meanwhile.
    if (!(n.*member) && n.id != 0) n.*member = std::move(f);
}
}  // namespace

// The lambda calls RunCallback on `this`, so the macro works only inside members of TweenEngine.
#define KF_FIRE(node, member) Fire((node), &TweenNode::member, [&](const std::function<void()>& f) { RunCallback((node), f); })

// Marks the tween dead and leaves its slot for Update to release. The flag is set first, so
// killing the same tween again from its onKill returns at once. Steps die before their sequence,
// which makes their onKill run first.
void TweenEngine::Die(TweenNode& n) {
    if (n.dead) return;
    n.dead = true;
    for (SeqEntry& e : n.entries)
        if (e.node) Die(*e.node);
    KF_FIRE(n, onKill);
}

// Puts the current value of what the tween writes into `v`. Only the components of that kind are
// filled, so callers pass a zeroed array.
void TweenEngine::Read(const TweenNode& n, float* v) const {
    auto put = [v](Vector2 p) { v[0] = p.x; v[1] = p.y; };
    switch (n.kind) {
        case kMove: case kPunchPosition: case kShakePosition: put(n.object->localPosition); break;
        case kMoveWorld: put(n.object->WorldPosition()); break;
        case kScale: case kPunchScale: put(n.object->localScale); break;
        case kRotate: case kPunchRotation: case kShakeRotation: v[0] = n.object->localRotation; break;
        case kSize: put(n.object->Size()); break;
        case kAnchor: put(n.object->AnchoredPosition()); break;
        case kGraphicAlpha: v[0] = static_cast<Graphic*>(n.component)->alpha(); break;
        case kTint: {
            const Color c = static_cast<Graphic*>(n.component)->color;
            v[0] = c.r; v[1] = c.g; v[2] = c.b; v[3] = c.a;
            break;
        }
        case kGroupAlpha: v[0] = static_cast<CanvasGroup*>(n.component)->alpha; break;
        case kVolume: v[0] = static_cast<AudioSource*>(n.component)->volume(); break;
        case kFill: v[0] = static_cast<Image*>(n.component)->fillAmount; break;
        // Without a getter the stored start stands in for the current value.
        case kFloatTo: v[0] = n.getter ? n.getter() : n.start[0]; break;
        case kCountFloat: v[0] = n.start[0]; break;
        case kCountInt: v[0] = static_cast<float>(n.istart); break;
        case kSequence: break;
    }
}

void TweenEngine::Write(TweenNode& n, const float* v) {
    // Takes the present value and replaces only the tweened axes. This lets a MoveX and a MoveY
    // run on one object at the same time without undoing each other.
    auto masked = [&](Vector2 cur) {
        if (n.axes & 1) cur.x = v[0];
        if (n.axes & 2) cur.y = v[1];
        return cur;
    };
    switch (n.kind) {
        case kMove: n.object->localPosition = masked(n.object->localPosition); break;
        case kMoveWorld: n.object->SetWorldPosition(masked(n.object->WorldPosition())); break;
        case kScale: n.object->localScale = masked(n.object->localScale); break;
        case kRotate: case kPunchRotation: case kShakeRotation: n.object->localRotation = v[0]; break;
        case kSize: n.object->SetSize(masked(n.object->Size())); break;
        case kAnchor: n.object->SetAnchoredPosition(masked(n.object->AnchoredPosition())); break;
        case kGraphicAlpha: static_cast<Graphic*>(n.component)->SetAlpha(v[0]); break;
        case kTint: static_cast<Graphic*>(n.component)->color = Color{v[0], v[1], v[2], v[3]}; break;
        case kGroupAlpha: static_cast<CanvasGroup*>(n.component)->alpha = v[0]; break;
        case kVolume: static_cast<AudioSource*>(n.component)->SetVolume(v[0]); break;
        case kFill: static_cast<Image*>(n.component)->fillAmount = v[0]; break;
        // Punches and shakes write both axes, so another tween of the same property on that object
        // is overwritten, in whichever order the two run.
        case kPunchPosition: case kShakePosition: n.object->localPosition = {v[0], v[1]}; break;
        case kPunchScale: n.object->localScale = {v[0], v[1]}; break;
        case kFloatTo: case kCountFloat: if (n.setFloat) n.setFloat(v[0]); break;
        case kCountInt: if (n.setInt) n.setInt(static_cast<int>(std::lround(v[0]))); break;
        case kSequence: break;
    }
}

// Runs once, when the tween first gets past its delay. A delayed tween thus starts from the value
// the object has by then, not from the one it had when the tween was made.
void TweenEngine::Capture(TweenNode& n) {
    if (n.kind == kSequence) return;
    if (!n.startFixed) {
        float cur[4]{};
        Read(n, cur);
        std::copy(cur, cur + 4, n.start);
    }
    // Object at 5 and an asked end of 3 gives an end of 8.
    if (n.relative)
        for (int c = 0; c < n.comps; ++c) n.end[c] = n.start[c] + n.endGiven[c];
    if (n.kind == kShakePosition || n.kind == kShakeRotation) {
        const int segs = Segments(n.duration, n.vibrato);
        // One offset per key, with the first and the last left at zero so that the shake begins
        // and ends at rest.
        n.jolts.assign(static_cast<size_t>(segs) + 1, Vector2{});
        float angle = Random::Range(0.f, 360.f);
        for (int k = 1; k < segs; ++k) {
            // With 5 segments and fade out, keys 1 to 4 get 4/4, 3/4, 2/4 and 1/4 of the strength.
            const float amp = n.fadeOut ? n.strength * static_cast<float>(segs - k) / static_cast<float>(segs - 1)
                                        : n.strength;
            const float rad = angle * std::numbers::pi_v<float> / 180.f;
            n.jolts[static_cast<size_t>(k)] = {amp * std::cos(rad), amp * std::sin(rad)};
            // Turns by half a circle, give or take `randomness`. At 0 the object jolts back and
            // forth along one line.
            angle += 180.f + Random::Range(-n.randomness, n.randomness);
        }
    }
}

// Writes the value for progress `t` (0 to 1) of pass `loop`. It depends only on the arguments and
// the captured start, not on the previous frame, so it can be called in any order, also to go
// back.
void TweenEngine::Apply(TweenNode& n, int loop, float t) {
    const bool backward = n.loopType == LoopType::Yoyo && (loop % 2 == 1);
    const float p = backward ? 1 - t : t;
    float e;
    // The curve is stretched to the pass: if its last key is at time 2, halfway through the pass
    // it is read at time 1. An empty curve falls back to the named ease.
    if (n.useCurve && !n.curve.Empty()) e = n.curve.Evaluate(p * n.curve.Keys().back().time);
    else e = Evaluate(n.ease, p);

    float v[4]{};
    switch (n.kind) {
        case kPunchPosition: case kPunchScale: case kPunchRotation: {
            const float s = PunchShape(e, Segments(n.duration, n.vibrato), n.elasticity);
            for (int c = 0; c < n.comps; ++c) v[c] = n.start[c] + n.punch[c] * s;
            break;
        }
        case kShakePosition: case kShakeRotation: {
            Vector2 off{};
            if (e > 0 && e < 1 && n.jolts.size() >= 2) {
                const int segs = static_cast<int>(n.jolts.size()) - 1;
                const float x = e * segs;
                // Keeps `i + 1` inside the list when rounding brings `x` up to the last key.
                const int i = std::min(static_cast<int>(x), segs - 1);
                off = Vector2::Lerp(n.jolts[static_cast<size_t>(i)], n.jolts[static_cast<size_t>(i) + 1], x - i);
            }
            v[0] = n.start[0] + off.x;
            v[1] = n.start[1] + off.y;
            if (n.snapping && n.kind == kShakePosition) {
                v[0] = std::round(v[0]);
                v[1] = std::round(v[1]);
            }
            // Brings back the exact start after snapping, which would otherwise leave an object
            // that began at 10.4 resting at 10.
            if (e >= 1 || e <= 0) { v[0] = n.start[0]; v[1] = n.start[1]; }
            break;
        }
        case kCountInt: {
            // Worked out in doubles, since a float cannot hold every whole number above 16,777,216
            // and a large count would skip values or miss its end.
            const double a = n.istart, b = n.iend;
            const double value = e >= 1 ? b : a + (b - a) * e;
            if (n.setInt) n.setInt(static_cast<int>(std::lround(value)));
            return;
        }
        default: {
            // Incremental moves the whole range on by its own length with each pass: from 0 to 10,
            // pass 2 has d = 20 and runs from 20 to 30.
            const float k = n.loopType == LoopType::Incremental ? static_cast<float>(loop) : 0.f;
            for (int c = 0; c < n.comps; ++c) {
                const float d = (n.end[c] - n.start[c]) * k;
                // Exact at both ends: a*(1-e) + b*e gives a at 0 and b at 1.
                v[c] = (n.start[c] + d) * (1 - e) + (n.end[c] + d) * e;
            }
        }
    }
    Write(n, v);
}

// Brings a tween to position `p` on its own timeline, forward or back, and fires what falls due.
// The order is fixed: onStart, the value, onUpdate, onStepComplete, then onComplete. A callback
// may kill the tween, so `dead` is tested after each stage before the node is used further.
void TweenEngine::GotoPosition(TweenNode& n, double p) {
    if (n.dead) return;
    const double prev = n.pos;
    n.pos = p;
    if (p + kEps < n.delay) {
        // A tween that has not started has shown nothing yet, so within its delay there is nothing
        // to put back.
        if (n.started && p < prev) {
            // Rewound into the delay (by a sequence going back): show the start.
            if (n.kind == kSequence) RewindSequence(n);
            else Apply(n, 0, 0);
            n.doneLoops = n.loopNow = 0;
            n.complete = false;
        }
        return;
    }
    if (!n.started) {
        // The start value is captured before onStart runs, so a callback that moves the object
        // does not change where the tween begins.
        n.started = true;
        Capture(n);
        KF_FIRE(n, onStart);
        if (n.dead) return;
    }
    const double local = std::max(0.0, p - n.delay);
    const int loops = std::max(n.loops, 1);
    int loop;
    float t;
    bool finished = false;
    // With no length there is no pass to divide by, so the tween goes straight to the end of its
    // last one.
    if (n.duration <= 0) {
        loop = n.Infinite() ? 0 : loops - 1;
        t = 1;
        finished = true;
    } else {
        // Number of whole passes behind this position. With a duration of 0.5 and local 1.2, k = 2
        // and t = (1.2 - 1.0) / 0.5 = 0.4; if only two passes were asked for, the tween is
        // finished and shows pass 1 at t = 1.
        const double k = std::floor((local + kEps) / n.duration);
        if (!n.Infinite() && k >= loops) {
            loop = loops - 1;
            t = 1;
            finished = true;
        } else {
            loop = static_cast<int>(k);
            // The tolerance may count a pass that is a hair short of its end, which makes the
            // remainder slightly negative; the clamp turns that into 0.
            t = static_cast<float>(std::clamp((local - k * n.duration) / n.duration, 0.0, 1.0));
        }
    }
    if (n.kind == kSequence) {
        // Passes left behind are played out (and, for restarts, rewound) one by one, so no step is skipped.
        // Moving back to an earlier pass (inside a parent going backward) replays silently from the start.
        const bool replay = loop < n.loopNow;
        // Passing `replay` as `on` means that ordinary forward play keeps its callbacks while a
        // replay runs without them.
        Silence quietReplay(gSilent, replay);
        if (replay) {
            RewindSequence(n);
            n.loopNow = 0;
        }
        while (n.loopNow < loop) {
            const bool forward = !(n.loopType == LoopType::Yoyo && n.loopNow % 2 == 1);
            // Finishes the pass being left before the next one begins: at the end of the timeline
            // for a forward pass, at 0 for a backward one.
            RenderSequence(n, n.seqTime, forward ? n.duration : 0);
            if (n.dead) return;
            ++n.loopNow;
            if (n.loopType != LoopType::Yoyo) RewindSequence(n);
            else if (n.loopNow % 2 == 0) n.seqTime = -1;   // a forward pass: callbacks at 0 run again
        }
        const bool backward = n.loopType == LoopType::Yoyo && loop % 2 == 1;
        const float pp = backward ? 1 - t : t;
        // The ease bends the sequence's whole timeline, on top of the eases of its steps. Make
        // sets it to Linear, so steps run at their own pace unless SetEase is called on the
        // sequence.
        const float e = n.useCurve && !n.curve.Empty() ? n.curve.Evaluate(pp * n.curve.Keys().back().time)
                                                       : Evaluate(n.ease, pp);
        const double s = n.duration * e;
        RenderSequence(n, n.seqTime, s);
        if (n.dead) return;
        n.seqTime = s;
    } else {
        Apply(n, loop, t);
        n.loopNow = loop;
    }
    KF_FIRE(n, onUpdate);
    if (n.dead) return;
    const int done = finished ? loops : loop;
    if (done > n.doneLoops) {
        // One long frame can end several passes, and onStepComplete runs once for each: going from
        // 0 to 1.2 with passes of 0.5 fires it twice.
        const int times = done - n.doneLoops;
        n.doneLoops = done;
        for (int i = 0; i < times && !n.dead; ++i) KF_FIRE(n, onStepComplete);
        if (n.dead) return;
    } else {
        // Going back lowers the count, so passes played again report their end again.
        n.doneLoops = done;
    }
    if (finished) {
        // A sequence may bring a finished step to its end more than once; the flag keeps
        // onComplete from firing a second time.
        if (!n.complete) {
            n.complete = true;
            KF_FIRE(n, onComplete);
            // Steps stay alive after completing, because their sequence may loop and need them
            // again.
            if (!n.parent) Die(n);
        }
    } else {
        n.complete = false;
    }
}

// Brings the steps to timeline position `to`. `from` is the position shown before; it gives the
// direction and tells which callbacks lie between the two.
void TweenEngine::RenderSequence(TweenNode& sq, double from, double to) {
    if (to >= from) {
        for (size_t i = 0; i < sq.entries.size(); ++i) {
            SeqEntry& e = sq.entries[i];
            if (!e.node) {
                // Runs when the timeline passes the callback's time, with `from` excluded and `to`
                // included. A callback at 0.5 runs in the frame from 0.48 to 0.52 and not in the
                // next one, which begins at 0.52. Starting from -1 lets a callback at 0 run.
                if (e.start <= to + kEps && !(e.start <= from + kEps)) RunCallback(sq, e.callback);
            } else {
                TweenNode& c = *e.node;
                if (c.dead || to + kEps < e.start) continue;
                const double span = c.Span();
                // Past its end a step is put at exactly its span, so its last value is written
                // even if a frame jumps over the step altogether.
                const double local = to + kEps >= e.start + span ? span : std::max(0.0, to - e.start);
                // Leaves a step alone that already rests where it should, so finished steps
                // neither write again nor fire onUpdate each frame. `started` is needed too: a
                // fresh step of zero span has position 0 already but still has to run.
                if (c.started && c.pos == local) continue;
                GotoPosition(c, local);
            }
            if (sq.dead) return;
        }
    } else {
        // Goes from last to first, so where several steps write the same property the earliest one
        // writes last and its value stays. Callbacks are not run on the way back.
        for (size_t i = sq.entries.size(); i-- > 0;) {
            SeqEntry& e = sq.entries[i];
            if (!e.node || e.node->dead || !e.node->started) continue;
            TweenNode& c = *e.node;
            const double span = c.Span();
            const double local = to + kEps >= e.start + span ? span : std::clamp(to - e.start, 0.0, span);
            if (c.pos != local) GotoPosition(c, local);
            if (sq.dead) return;
        }
    }
}

// Puts the started steps back to position 0, last to first and without callbacks. They remain
// `started`, so the start values captured the first time are kept and onStart does not fire again
// in the next pass.
void TweenEngine::RewindSequence(TweenNode& sq) {
    Silence quiet(gSilent);
    for (size_t i = sq.entries.size(); i-- > 0;) {
        TweenNode* c = sq.entries[i].node;
        if (!c || c->dead || !c->started) continue;
        GotoPosition(*c, 0);
        c->doneLoops = c->loopNow = 0;
        // Cleared so that onComplete can fire again when the step ends in the next pass.
        c->complete = false;
        if (c->kind == kSequence) c->seqTime = -1;
    }
    sq.seqTime = -1;
}

void TweenEngine::Revert(TweenNode& n) {
    // Undoes a tween that was set at once, so it can run later (delayed, or as a step of a sequence).
    if (!n.atOnce) return;
    // Capture stored the value from before the tween, and writing it back restores the object. A
    // sequence writes no value of its own, so it has none to restore.
    if (n.kind != kSequence && n.started) {
        float v[4];
        std::copy(n.start, n.start + 4, v);
        if (n.kind == kCountInt) v[0] = static_cast<float>(n.istart);
        Write(n, v);
    }
    // Clearing `dead` keeps the next Update from releasing the node, which now waits its turn like
    // a new one.
    n.atOnce = n.started = n.complete = n.dead = false;
    n.pos = 0;
    n.doneLoops = n.loopNow = 0;
}

void TweenEngine::Complete(TweenNode& n) {
    if (n.dead || n.parent) return;
    // An endless tween has no end to go to, so the pass on show becomes its last: in the third
    // pass `loopNow` is 2 and `loops` becomes 3.
    if (n.loops < 0) n.loops = n.loopNow + 1;
    try {
        // Goes through the normal path, so the end value is written, the remaining callbacks run
        // and the tween dies.
        GotoPosition(n, n.Span());
    } catch (const std::exception& ex) {
        Log::Error(std::string("tween failed while completing: ") + ex.what());
        Die(n);
    }
}

// Begins again from the delay, showing the start value meanwhile. It stays `started`, so it keeps
// its captured start and a shake repeats the same jolts. A top-level tween that has finished is
// dead and is not brought back.
void TweenEngine::Restart(TweenNode& n) {
    if (n.dead || n.parent) return;
    if (n.started) {
        Silence quiet(gSilent);
        if (n.kind == kSequence) RewindSequence(n);
        else Apply(n, 0, 0);
    }
    n.pos = 0;
    n.doneLoops = n.loopNow = 0;
    n.seqTime = -1;
    n.complete = false;
    n.paused = false;
}

void TweenEngine::KillTarget(const void* target, bool complete) {
    if (!target) return;
    // Walked by index and with the size read each time, because a callback fired below may make
    // tweens and grow `nodes_`.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        TweenNode& n = *nodes_[i];
        if (n.id == 0 || n.dead) continue;
        // Matches the key given by SetTarget as well as what the tween writes, so changing the key
        // does not hide a tween from a kill by its object.
        if (n.target != target && n.object != target && n.component != target) continue;
        // A step of a sequence is not completed first; it just dies, and the sequence goes on
        // without it.
        if (complete && !n.parent) Complete(n);
        Die(n);
    }
}

// Counts paused tweens and those still in their delay, as they may yet write to the target.
bool TweenEngine::IsTweening(const void* target) const {
    if (!target) return false;
    for (const auto& p : nodes_)
        if (p->id != 0 && !p->dead && (p->target == target || p->object == target || p->component == target))
            return true;
    return false;
}

// A sequence counts as one, however many steps it has.
size_t TweenEngine::ActiveCount() const {
    size_t count = 0;
    for (const TweenNode* n : active_) count += !n->dead && !n->parent;
    for (const TweenNode* n : added_) count += !n->dead && !n->parent;
    return count;
}

// --- the handle ---

TweenNode* Tween::Node() const {
    // Null without an engine or once the node was released. The handle's methods test for this,
    // which makes calls on an old handle harmless no-ops.
    Engine* e = Engine::CurrentOrNull();
    return e ? e->tweens().Find(slot_, id_) : nullptr;
}

namespace {

TweenEngine* EngineTweens() {
    Engine* e = Engine::CurrentOrNull();
    return e ? &e->tweens() : nullptr;
}

// Settings that shape the timeline may change only before the tween starts and before it joins a sequence.
// A tween set at once is undone first and then runs in its turn.
TweenNode* Editable(TweenNode* n, bool timing) {
    if (!n) return nullptr;
    // Tested before `dead`, since a tween set at once is dead and would be refused below.
    if (n->atOnce) {
        if (!timing) return nullptr;
        EngineTweens()->Revert(*n);
        return n;
    }
    if (n->dead || n->started) return nullptr;
    if (timing && n->parent) {
        Log::Warn("a tween's timing was changed after it joined a sequence; ignored");
        return nullptr;
    }
    return n;
}

// A tween that was set at once and is still of zero length and undelayed is set at once again.
void Relaunch(TweenNode& n, bool wasAtOnce) {
    // Setting it again applies the new setting at once. If a delay was given, the tween instead
    // stays undone and waits in the list for its time.
    if (wasAtOnce && n.duration <= 0 && n.delay <= 0 && !n.parent && n.kind != kSequence) EngineTweens()->Launch(n);
}

}  // namespace

Tween Tween::SetEase(Ease ease) {
    if (TweenNode* n = Node()) {
        n->ease = ease;
        // The ease and the curve exclude each other, so the latest call wins.
        n->useCurve = false;
    }
    return *this;
}

Tween Tween::SetEase(const AnimationCurve& curve) {
    if (TweenNode* n = Node()) {
        n->curve = curve;
        n->useCurve = true;
    }
    return *this;
}

// A null curve leaves the ease as it was.
Tween Tween::SetEase(const TweenCurve* curve) {
    if (curve) SetEase(curve->curve);
    return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) {
    TweenNode* n = Node();
    // Read before Editable, which clears the flag when it undoes the tween.
    const bool wasAtOnce = n && n->atOnce;
    if ((n = Editable(n, true))) {
        // 0 becomes a single pass and anything below -1 becomes -1, endless.
        n->loops = loops == 0 ? 1 : std::max(loops, -1);
        n->loopType = type;
        Relaunch(*n, wasAtOnce);
    }
    return *this;
}

Tween Tween::SetDelay(float seconds) {
    TweenNode* n = Node();
    const bool wasAtOnce = n && n->atOnce;
    if ((n = Editable(n, true))) {
        n->delay = std::max(0.f, seconds);
        Relaunch(*n, wasAtOnce);
    }
    return *this;
}

Tween Tween::SetRelative(bool relative) {
    TweenNode* n = Node();
    const bool wasAtOnce = n && n->atOnce;
    if ((n = Editable(n, true))) {
        // The end is worked out only when the tween starts. An object at 5 that a zero-length Move
        // put at 3 goes back to 5 here and then, relaunched, to 8.
        n->relative = relative;
        Relaunch(*n, wasAtOnce);
    }
    return *this;
}

Tween Tween::SetTarget(const GameObject* target) {
    if (TweenNode* n = Node()) n->target = target;
    return *this;
}

Tween Tween::SetTarget(const Component* target) {
    if (TweenNode* n = Node()) n->target = target;
    return *this;
}


// --- start values ---

void TweenEngine::SetFrom(TweenNode& n, const float* value) {
    switch (n.kind) {
        case kSequence: case kPunchPosition: case kPunchScale: case kPunchRotation:
        case kShakePosition: case kShakeRotation:
            return;   // these always start where the object is
        default: break;
    }
    const bool wasAtOnce = n.atOnce;
    if (wasAtOnce) Revert(n);
    if (n.dead || n.started || n.parent) return;
    if (n.kind == kCountInt) {
        if (value) n.istart = static_cast<int>(std::lround(value[0]));
        else std::swap(n.istart, n.iend);
        n.startFixed = true;
        if (n.setInt) n.setInt(n.istart);
    } else {
        float cur[4]{};
        Read(n, cur);
        for (int c = 0; c < 4; ++c) {
            // The axis mask counts only for two-component tweens, where bit 1 is x and bit 2 is y.
            // An axis left out keeps its current value as start.
            const bool written = n.comps != 2 || (n.axes & (1 << c));
            if (c >= n.comps || !written) {
                n.start[c] = cur[c];
            } else if (value) {
                n.start[c] = value[c];
            } else {
                // With alpha at 1, a fade to 0 now starts at 0 and ends at 1.
                n.start[c] = n.endGiven[c];
                n.end[c] = n.endGiven[c] = cur[c];
            }
        }
        // After the swap the end is an absolute value, and adding it to the start as an offset
        // would be wrong.
        if (!value) n.relative = false;
        n.startFixed = true;
        // Shown straight away, even if a delay is still to pass, so the object is not seen at its
        // old value before the tween begins.
        Write(n, n.start);
    }
    if (wasAtOnce && n.duration <= 0 && n.delay <= 0) Launch(n);
}

// Differs from SetFrom in two ways: it also works on a running tween, and it writes nothing
// itself, so the change shows when the tween next moves.
void TweenEngine::ChangeStart(TweenNode& n, const float* value) {
    if (n.kind == kSequence || n.dead) return;
    const bool wasAtOnce = n.atOnce;
    if (wasAtOnce) Revert(n);
    if (n.kind == kCountInt) n.istart = static_cast<int>(std::lround(value[0]));
    for (int c = 0; c < n.comps; ++c) n.start[c] = value[c];
    n.startFixed = true;
    // Capture has already run for a started tween, so the end that depends on the start is worked
    // out again here.
    if (n.started && n.relative)
        for (int c = 0; c < n.comps; ++c) n.end[c] = n.start[c] + n.endGiven[c];
    if (wasAtOnce && n.duration <= 0 && n.delay <= 0 && !n.parent) Launch(n);
}

namespace {
// One number stands for each component, so From(0.f) on a scale tween starts both x and y at 0.
void Fill4(float* v, float x) { v[0] = v[1] = v[2] = v[3] = x; }
}  // namespace

Tween Tween::From() {
    if (TweenNode* n = Node()) EngineTweens()->SetFrom(*n, nullptr);
    return *this;
}

Tween Tween::From(float value) {
    float v[4];
    Fill4(v, value);
    if (TweenNode* n = Node()) EngineTweens()->SetFrom(*n, v);
    return *this;
}

Tween Tween::From(Vector2 value) {
    float v[4]{value.x, value.y, 0, 0};
    if (TweenNode* n = Node()) EngineTweens()->SetFrom(*n, v);
    return *this;
}

Tween Tween::From(Color value) {
    float v[4]{value.r, value.g, value.b, value.a};
    if (TweenNode* n = Node()) EngineTweens()->SetFrom(*n, v);
    return *this;
}

Tween Tween::ChangeStartValue(float value) {
    float v[4];
    Fill4(v, value);
    if (TweenNode* n = Node()) EngineTweens()->ChangeStart(*n, v);
    return *this;
}

Tween Tween::ChangeStartValue(Vector2 value) {
    float v[4]{value.x, value.y, 0, 0};
    if (TweenNode* n = Node()) EngineTweens()->ChangeStart(*n, v);
    return *this;
}

Tween Tween::ChangeStartValue(Color value) {
    float v[4]{value.r, value.g, value.b, value.a};
    if (TweenNode* n = Node()) EngineTweens()->ChangeStart(*n, v);
    return *this;
}

// --- callbacks ---

namespace {
// Stores a callback; on a tween that was set at once it runs now, since that moment has passed.
Tween SetCallback(Tween self, TweenNode* n, std::function<void()> TweenNode::*member, std::function<void()> f) {
    if (!n) return self;
    if (n->atOnce && !n->parent) {
        EngineTweens()->RunCallback(*n, f);
        // Kept as well: if the tween is later delayed or put in a sequence, it runs again in its turn.
    }
    n->*member = std::move(f);
    return self;
}
}  // namespace

Tween Tween::OnStart(std::function<void()> f) { return SetCallback(*this, Node(), &TweenNode::onStart, std::move(f)); }
Tween Tween::OnUpdate(std::function<void()> f) { return SetCallback(*this, Node(), &TweenNode::onUpdate, std::move(f)); }
Tween Tween::OnStepComplete(std::function<void()> f) {
    return SetCallback(*this, Node(), &TweenNode::onStepComplete, std::move(f));
}
Tween Tween::OnComplete(std::function<void()> f) {
    return SetCallback(*this, Node(), &TweenNode::onComplete, std::move(f));
}
Tween Tween::OnKill(std::function<void()> f) {
    TweenNode* n = Node();
    // An owner that adds its clean-up late still gets it run, once and immediately.
    if (n && n->dead && !n->atOnce) {
        // Already dead (and not merely set at once): it will not die again.
        EngineTweens()->RunCallback(*n, f);
        return *this;
    }
    return SetCallback(*this, n, &TweenNode::onKill, std::move(f));
}

// --- sequences ---

namespace {

// Gives the node only while it can still be built: it must be a sequence, alive and not started. A
// wrong kind or a dead one is passed over silently, a started one with a warning.
TweenNode* OpenSequence(TweenNode* sq) {
    if (!sq || sq->kind != kSequence || sq->dead) return nullptr;
    if (sq->started) {
        Log::Warn("a sequence was changed after it started; ignored");
        return nullptr;
    }
    return sq;
}

// Takes `t` into the sequence; null when it cannot join (dead, running, nested already, or the sequence itself).
TweenNode* Adopt(TweenNode* sq, TweenNode* c) {
    if (!c) return nullptr;
    // A tween set at once is dead and started, so without undoing it first the next test would
    // refuse it.
    if (c->atOnce) EngineTweens()->Revert(*c);
    if (c->dead || c->started || c->parent) {
        Log::Warn("a tween that is running, dead or in another sequence cannot join a sequence; ignored");
        return nullptr;
    }
    // Climbs from the sequence through its parents. If `c` were one of them, the parent links
    // would form a ring, and Die and GotoPosition would call themselves without end.
    for (TweenNode* p = sq; p; p = p->parent)
        if (p == c) {
            Log::Warn("a sequence cannot contain itself; ignored");
            return nullptr;
        }
    c->parent = sq;
    c->paused = false;
    // An endless step would leave no point at which the next one could start, so it plays once.
    if (c->loops < 0) c->loops = 1;
    return c;
}

// The timeline grows to the furthest end: a step at 1.0 with a delay of 0.5 and a length of 2
// makes it at least 3.5. The span is read now, which is why Editable refuses timing changes once a
// tween has joined.
void Place(TweenNode& sq, TweenNode& c, double start) {
    sq.entries.push_back(SeqEntry{&c, start, nullptr});
    sq.lastStart = start;
    sq.duration = std::max(sq.duration, start + c.Span());
}

}  // namespace

// Starts at the end of the whole timeline, not of the latest step: after a step of 1 second joined
// by one of 2 seconds, the next begins at 2.
Tween Tween::Append(Tween t) {
    if (TweenNode* sq = OpenSequence(Node()))
        if (TweenNode* c = Adopt(sq, t.Node())) Place(*sq, *c, sq->duration);
    return *this;
}

// Starts together with the step placed last, whether Append, Join or Insert placed it. In an empty
// sequence that is time 0.
Tween Tween::Join(Tween t) {
    if (TweenNode* sq = OpenSequence(Node()))
        if (TweenNode* c = Adopt(sq, t.Node())) Place(*sq, *c, sq->lastStart);
    return *this;
}

Tween Tween::Insert(float atTime, Tween t) {
    if (TweenNode* sq = OpenSequence(Node()))
        if (TweenNode* c = Adopt(sq, t.Node())) Place(*sq, *c, std::max(0.f, atTime));
    return *this;
}

Tween Tween::AppendInterval(float seconds) {
    if (TweenNode* sq = OpenSequence(Node())) sq->duration += std::max(0.f, seconds);
    return *this;
}

Tween Tween::PrependInterval(float seconds) {
    if (TweenNode* sq = OpenSequence(Node())) {
        const double d = std::max(0.f, seconds);
        // Callbacks move along with the steps, so the order of what happens is unchanged.
        for (SeqEntry& e : sq->entries) e.start += d;
        sq->lastStart += d;
        sq->duration += d;
    }
    return *this;
}

Tween Tween::AppendCallback(std::function<void()> f) {
    // Takes no time itself, so a step appended next has the same start. Entries are walked in
    // order, so going forward the callback runs before that step.
    if (TweenNode* sq = OpenSequence(Node())) sq->entries.push_back(SeqEntry{nullptr, sq->duration, std::move(f)});
    return *this;
}

Tween Tween::InsertCallback(float atTime, std::function<void()> f) {
    if (TweenNode* sq = OpenSequence(Node())) {
        const double at = std::max(0.f, atTime);
        sq->entries.push_back(SeqEntry{nullptr, at, std::move(f)});
        // Stretches the timeline as far as the callback, or playback would end before reaching it.
        sq->duration = std::max(sq->duration, at);
    }
    return *this;
}

// --- control and queries ---

void Tween::Kill(bool complete) {
    TweenNode* n = Node();
    if (!n || n->dead) return;
    TweenEngine& eng = *EngineTweens();
    // Completing first writes the end value and runs onComplete, and onKill follows. For a step of
    // a sequence Complete does nothing, so the step only dies where it is.
    if (complete) eng.Complete(*n);
    eng.Die(*n);
}

void Tween::Complete() {
    if (TweenNode* n = Node()) EngineTweens()->Complete(*n);
}

void Tween::Pause() {
    if (TweenNode* n = Node(); n && !n->dead) n->paused = true;
}

void Tween::Play() {
    if (TweenNode* n = Node(); n && !n->dead) n->paused = false;
}

void Tween::Restart() {
    if (TweenNode* n = Node()) EngineTweens()->Restart(*n);
}

bool Tween::IsActive() const {
    const TweenNode* n = Node();
    return n && !n->dead;
}

bool Tween::IsPlaying() const {
    const TweenNode* n = Node();
    if (!n || n->dead) return false;
    // Looks up through the parents, as a step stands still while a sequence around it is paused.
    for (; n; n = n->parent)
        if (n->paused) return false;
    return true;
}

// Time since the delay ended, running on across passes: halfway through the third pass of 1 second
// it gives 2.5. During the delay it is 0.
float Tween::Elapsed() const {
    const TweenNode* n = Node();
    return n ? static_cast<float>(std::max(0.0, n->pos - n->delay)) : 0.f;
}

// The length of one pass, without delay or loops; for a sequence, its timeline as built so far.
float Tween::Duration() const {
    const TweenNode* n = Node();
    return n ? static_cast<float>(n->duration) : 0.f;
}

// --- makers ---

namespace Tweens {

namespace {

TweenEngine& Eng() { return Engine::Current().tweens(); }

// A value tween of `comps` components towards `end`; null for a missing target.
TweenNode* NewValue(Kind kind, GameObject* object, Component* component, const void* target, const float* end,
                    int comps, uint8_t axes, float duration) {
    if (!target) {
        Log::Warn("a tween was asked for a missing object; nothing animates");
        return nullptr;
    }
    TweenNode& n = Eng().Make(kind);
    n.object = object;
    n.component = component;
    n.target = target;
    n.comps = static_cast<uint8_t>(comps);
    n.axes = axes;
    // Both are filled because `end` may be recomputed from `endGiven` when the tween is relative.
    for (int c = 0; c < comps; ++c) n.end[c] = n.endGiven[c] = end[c];
    n.duration = std::max(0.f, duration);
    return &n;
}

// The handle of a new tween, which is set at once when it has zero length.
Tween Started(TweenNode* n) {
    // Must be called after the node is fully set up, since a zero-length tween is played to its
    // end right here.
    if (!n) return {};
    TweenEngine& eng = Eng();
    const Tween handle = eng.HandleOf(*n);
    if (n->duration <= 0) eng.Launch(*n);
    return handle;
}

Tween Value(Kind kind, GameObject* object, Component* component, const void* target, const float* end, int comps,
            uint8_t axes, float duration) {
    return Started(NewValue(kind, object, component, target, end, comps, axes, duration));
}

Tween Object2(Kind kind, GameObject* o, Vector2 end, uint8_t axes, float duration) {
    const float v[2]{end.x, end.y};
    return Value(kind, o, nullptr, o, v, 2, axes, duration);
}

Tween Object1(Kind kind, GameObject* o, float end, float duration) {
    return Value(kind, o, nullptr, o, &end, 1, 1, duration);
}

// The target key is the component itself, so a kill by the game object it sits on does not match
// unless SetTarget names that object.
Tween Component1(Kind kind, Component* c, float end, float duration) {
    return Value(kind, nullptr, c, c, &end, 1, 1, duration);
}

}  // namespace

Tween Move(GameObject* o, Vector2 end, float duration) { return Object2(kMove, o, end, 3, duration); }
// The 0 for y is a filler: with mask 1, Write leaves y as it is.
Tween MoveX(GameObject* o, float end, float duration) { return Object2(kMove, o, {end, 0}, 1, duration); }
Tween MoveY(GameObject* o, float end, float duration) { return Object2(kMove, o, {0, end}, 2, duration); }
Tween MoveWorld(GameObject* o, Vector2 end, float duration) { return Object2(kMoveWorld, o, end, 3, duration); }
Tween Scale(GameObject* o, Vector2 end, float duration) { return Object2(kScale, o, end, 3, duration); }
Tween Scale(GameObject* o, float end, float duration) { return Object2(kScale, o, {end, end}, 3, duration); }
Tween ScaleY(GameObject* o, float end, float duration) { return Object2(kScale, o, {0, end}, 2, duration); }
Tween Rotate(GameObject* o, float endDegrees, float duration) { return Object1(kRotate, o, endDegrees, duration); }

Tween Size(GameObject* o, Vector2 end, float duration) { return Object2(kSize, o, end, 3, duration); }
Tween Width(GameObject* o, float end, float duration) { return Object2(kSize, o, {end, 0}, 1, duration); }
Tween AnchorPosX(GameObject* o, float end, float duration) { return Object2(kAnchor, o, {end, 0}, 1, duration); }
Tween AnchorPosY(GameObject* o, float end, float duration) { return Object2(kAnchor, o, {0, end}, 2, duration); }

Tween Fade(Graphic* g, float endAlpha, float duration) { return Component1(kGraphicAlpha, g, endAlpha, duration); }
Tween Fade(CanvasGroup* g, float endAlpha, float duration) { return Component1(kGroupAlpha, g, endAlpha, duration); }
Tween Fade(AudioSource* s, float endVolume, float duration) { return Component1(kVolume, s, endVolume, duration); }
Tween Fade(GameObject* o, float endAlpha, float duration) {
    if (o) {
        // A graphic is preferred over a canvas group when the object has both. The object is given
        // as the key, so killing by the object stops this fade.
        if (auto* g = o->GetComponent<Graphic>()) return Value(kGraphicAlpha, nullptr, g, o, &endAlpha, 1, 1, duration);
        if (auto* cg = o->GetComponent<CanvasGroup>())
            return Value(kGroupAlpha, nullptr, cg, o, &endAlpha, 1, 1, duration);
        Log::Warn("fade of object '" + o->name + "' which has nothing to fade; ignored");
        return {};
    }
    // Hands on a null target so that NewValue logs the usual warning and an empty handle comes
    // back.
    return Value(kGraphicAlpha, nullptr, nullptr, nullptr, &endAlpha, 1, 1, duration);
}
Tween Tint(Graphic* g, Color end, float duration) {
    const float v[4]{end.r, end.g, end.b, end.a};
    return Value(kTint, nullptr, g, g, v, 4, 15, duration);
}
Tween Fill(Image* img, float endAmount, float duration) { return Component1(kFill, img, endAmount, duration); }

namespace {
Tween Punch(Kind kind, GameObject* o, Vector2 punch, int comps, float duration, int vibrato, float elasticity) {
    // The end values are not used, because Apply builds a punch from the start and the punch
    // alone.
    const float zero[2]{0, 0};
    TweenNode* n = NewValue(kind, o, nullptr, o, zero, comps, 3, duration);
    if (n) {
        n->punch[0] = punch.x;
        n->punch[1] = punch.y;
        n->vibrato = std::max(vibrato, 1);
        // At 0 the object swings to one side only; at 1 the swings back follow the same falling
        // amplitude.
        n->elasticity = std::clamp(elasticity, 0.f, 1.f);
    }
    return Started(n);
}
Tween Shake(Kind kind, GameObject* o, float duration, float strength, int vibrato, float randomness, bool snapping,
            bool fadeOut) {
    const float zero[2]{0, 0};
    // A rotation has one component and uses only the x part of each jolt.
    TweenNode* n = NewValue(kind, o, nullptr, o, zero, kind == kShakeRotation ? 1 : 2, 3, duration);
    if (n) {
        n->strength = strength;
        n->vibrato = std::max(vibrato, 1);
        n->randomness = std::clamp(randomness, 0.f, 180.f);
        n->snapping = snapping;
        n->fadeOut = fadeOut;
    }
    return Started(n);
}
}  // namespace

Tween PunchScale(GameObject* o, Vector2 punch, float duration, int vibrato, float elasticity) {
    return Punch(kPunchScale, o, punch, 2, duration, vibrato, elasticity);
}
Tween PunchRotation(GameObject* o, float punchDegrees, float duration, int vibrato, float elasticity) {
    return Punch(kPunchRotation, o, {punchDegrees, 0}, 1, duration, vibrato, elasticity);
}
Tween ShakePosition(GameObject* o, float duration, float strength, int vibrato, float randomness, bool snapping,
                    bool fadeOut) {
    return Shake(kShakePosition, o, duration, strength, vibrato, randomness, snapping, fadeOut);
}
Tween ShakeRotation(GameObject* o, float duration, float strength, int vibrato, float randomness, bool fadeOut) {
    return Shake(kShakeRotation, o, duration, strength, vibrato, randomness, false, fadeOut);
}

namespace {
// Tweens that write through a setter have no target until SetTarget gives them one.
Tween Setter(Kind kind, float duration, const std::function<void(TweenNode&)>& fill) {
    TweenEngine& eng = Eng();
    TweenNode& n = eng.Make(kind);
    n.comps = 1;
    // Counts bring their own start. To leaves it open, so Capture asks the getter when the tween
    // starts.
    n.startFixed = kind != kFloatTo;
    n.duration = std::max(0.f, duration);
    // Has to come before Launch, which calls the setter straight away for a zero length.
    fill(n);
    const Tween handle = eng.HandleOf(n);
    if (n.duration <= 0) eng.Launch(n);
    return handle;
}
}  // namespace

Tween Count(int from, int to, float duration, std::function<void(int)> setter) {
    // Capturing by reference works because Setter runs this function before it returns; only the
    // moved setter is kept.
    return Setter(kCountInt, duration, [&](TweenNode& n) {
        n.istart = from;
        n.iend = to;
        n.setInt = std::move(setter);
    });
}

Tween Count(float from, float to, float duration, std::function<void(float)> setter) {
    return Setter(kCountFloat, duration, [&](TweenNode& n) {
        n.start[0] = from;
        n.end[0] = n.endGiven[0] = to;
        n.setFloat = std::move(setter);
    });
}

// The getter is asked for the start value when the delay is over, not when the tween is made.
Tween To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    return Setter(kFloatTo, duration, [&](TweenNode& n) {
        n.getter = std::move(getter);
        n.setFloat = std::move(setter);
        n.end[0] = n.endGiven[0] = end;
    });
}

Tween Sequence() {
    TweenEngine& eng = Eng();
    // Not launched although its duration is still 0, because the steps are added through the
    // returned handle. Its first Update then starts it and closes it to further steps.
    return eng.HandleOf(eng.Make(kSequence));
}

void Kill(const GameObject* target, bool complete) { Eng().KillTarget(target, complete); }
void Kill(const Component* target, bool complete) { Eng().KillTarget(target, complete); }
bool IsTweening(const GameObject* target) { return Eng().IsTweening(target); }
bool IsTweening(const Component* target) { return Eng().IsTweening(target); }

}  // namespace Tweens

}  // namespace kf
