// The frame loop, the routine runner, trigger exits and scene bookkeeping.
#include "platform/Audio.h"
#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/CurlHttp.h"
#include "platform/Log.h"
#include "platform/Physics2D.h"
#include "platform/Time.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace kf {

namespace {
constexpr double kEpsilon = 1e-6;
}

Vector2 Camera::ScreenToWorldPoint(Vector2 s) const {
    const float k = ScenePerPixel();
    return {position.x + (s.x - screenSize.x / 2) * k, position.y + (screenSize.y / 2 - s.y) * k};
}

Vector2 Camera::WorldToScreenPoint(Vector2 w) const {
    const float k = ScenePerPixel();
    return {screenSize.x / 2 + (w.x - position.x) / k, screenSize.y / 2 - (w.y - position.y) / k};
}

Engine::Engine(const EngineServices& s)
    : resources(s.assets), store(*s.store), audio(*s.audio), app(*s.app), tweens_(std::make_unique<TweenEngine>()),
      http_(s.http), eventLoop_(s.eventLoop) {
    if (current_) {
        std::fprintf(stderr, "keyfall: two engines at once\n");
        std::abort();
    }
    current_ = this;
    Time::time_ = 0;
    Time::deltaTime_ = 0;
    Time::frame_ = 0;
    camera.screenSize = s.screenSize;
    safeArea_ = s.safeArea;
    root_ = std::make_unique<GameObject>("<root>");
    root_->activeInHierarchy_ = true;
}

Engine::~Engine() {
    tearingDown_ = true;
    // Everything is deactivated and destroyed (hooks run) before any object is freed, so no hook meets a freed
    // object; then roots are freed in reverse order.
    for (auto it = root_->children_.rbegin(); it != root_->children_.rend(); ++it) (*it)->Retire();
    while (!root_->children_.empty()) root_->children_.pop_back();
    routines_.clear();
    root_.reset();
    current_ = nullptr;
}

Engine& Engine::Current() {
    if (!current_) {
        std::fprintf(stderr, "keyfall: no engine is running\n");
        std::abort();
    }
    return *current_;
}

HttpClient& Engine::Http() {
    if (!http_) {
#ifdef __EMSCRIPTEN__
        // The page has no libcurl: the web backend always hands its own client in.
        std::fprintf(stderr, "keyfall: no HTTP client was given to the engine\n");
        std::abort();
#else
        ownHttp_ = std::make_unique<CurlHttp>();
#endif
        http_ = ownHttp_.get();
    }
    return *http_;
}

GameObject* Engine::CreateRoot(std::string name, bool active) { return root_->AddChild(std::move(name), active); }

GameObject* Engine::Find(std::string_view name, bool activeOnly) {
    GameObject* found = nullptr;
    auto walk = [&](auto& self, GameObject& o) -> void {
        if (found || (activeOnly && !o.ActiveInHierarchy())) return;
        if (&o != root_.get() && o.name == name) { found = &o; return; }
        for (size_t i = 0; i < o.ChildCount() && !found; ++i) self(self, *o.Child(i));
    };
    walk(walk, *root_);
    return found;
}

std::vector<GameObject*> Engine::FindAll(std::string_view name, bool activeOnly) {
    std::vector<GameObject*> out;
    auto walk = [&](auto& self, GameObject& o) -> void {
        if (activeOnly && !o.ActiveInHierarchy()) return;
        if (&o != root_.get() && o.name == name) out.push_back(&o);
        for (size_t i = 0; i < o.ChildCount(); ++i) self(self, *o.Child(i));
    };
    walk(walk, *root_);
    return out;
}

void Engine::SetScreen(Vector2 size, Rect safeArea) {
    camera.screenSize = size;
    safeArea_ = safeArea;
    RefitCanvases();
}

uint64_t Engine::Register(Component* c) {
    const uint64_t serial = nextSerial_++;
    components_.push_back(c);
    // The newest component: at the end of the update list when its object is already active.
    if (c->gameObject && c->gameObject->activeInHierarchy_) {
        updatable_.emplace_back(serial, c);
        ++updatableEdits_;
    }
    if (auto* canvas = dynamic_cast<Canvas*>(c)) canvases_.push_back(canvas);
    if (c->Is(Component::kBoxCollider)) {
        auto* box = static_cast<BoxCollider2D*>(c);
        colliders_.push_back(box);
        box->gameObject->AddSubtreeColliders(1);
        colliderOrderDirty_ = true;
    }
    return serial;
}

void Engine::SetUpdatable(GameObject& o, bool active) {
    for (size_t k = 0; k < o.components_.size() && k < o.componentSerials_.size(); ++k) {
        const uint64_t serial = o.componentSerials_[k];
        if (!serial) continue;
        auto at = std::lower_bound(updatable_.begin(), updatable_.end(), serial,
                                   [](const auto& entry, uint64_t s) { return entry.first < s; });
        const bool present = at != updatable_.end() && at->first == serial;
        if (active && !present && !o.components_[k]->noUpdate_) updatable_.insert(at, {serial, o.components_[k].get()});
        else if (!active && present) updatable_.erase(at);
    }
    ++updatableEdits_;
}

void Engine::Unregister(Component* c) {
    if (!c) return;
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) {
        *it = nullptr;   // compacted after the update walk
        componentsToCompact_ = true;
    }
    if (auto at = std::find_if(updatable_.begin(), updatable_.end(), [c](const auto& e) { return e.second == c; });
        at != updatable_.end()) {
        updatable_.erase(at);
        ++updatableEdits_;
    }
    std::erase(canvases_, c);
    if (c->Is(Component::kBoxCollider)) {
        auto* box = static_cast<BoxCollider2D*>(c);
        // Taking a box out keeps the others in order. Called while its object is freed: the object and its
        // ancestors are still there.
        if (auto at = std::find(colliders_.begin(), colliders_.end(), box); at != colliders_.end()) {
            colliders_.erase(at);
            box->gameObject->AddSubtreeColliders(-1);
        }
        std::erase_if(overlaps_, [box](const auto& p) { return p.first == box || p.second == box; });
    }
    events.Forget(c);
}

bool Engine::IsRegistered(const BoxCollider2D* box) const {
    return std::find(colliders_.begin(), colliders_.end(), box) != colliders_.end();
}

void Engine::CollectColliders(GameObject& o, std::vector<BoxCollider2D*>& out) {
    if (o.subtreeColliders_ <= 0) return;
    for (auto& c : o.components_)
        if (c->Is(Component::kBoxCollider)) out.push_back(static_cast<BoxCollider2D*>(c.get()));
    // A child being freed has left an empty slot for a moment.
    for (auto& child : o.children_)
        if (child) CollectColliders(*child, out);
}

void Engine::OrderColliders() {
    if (!colliderOrderDirty_) return;
    colliderOrderDirty_ = false;
    ordering_.clear();
    CollectColliders(*root_, ordering_);
    // A box on an object outside the scene tree is never reached by the walk; it stays at the end, so it is still
    // taken out when destroyed, as no pass ever found it live before either.
    if (ordering_.size() != colliders_.size())
        for (auto* box : colliders_)
            if (std::find(ordering_.begin(), ordering_.end(), box) == ordering_.end()) ordering_.push_back(box);
    colliders_.swap(ordering_);
}

namespace {
// Every UI object under `o` with its position from its anchors, to be put back once the canvas has its new size.
void KeepAnchored(const GameObject& o, std::vector<std::pair<GameObject*, Vector2>>& out) {
    for (const auto& child : o.Children()) {
        if (!child->isUI) continue;
        out.emplace_back(child.get(), child->AnchoredPosition());
        KeepAnchored(*child, out);
    }
}
}  // namespace

void Engine::FitCanvas(Canvas& canvas) {
    GameObject& o = *canvas.gameObject;
    const float scale = canvas.ScaleFactor(camera.screenSize);
    o.isUI = true;
    o.rect.anchorMin = o.rect.anchorMax = {0.5f, 0.5f};
    const Vector2 size = camera.screenSize / scale;
    if (o.rect.sizeDelta.x != size.x || o.rect.sizeDelta.y != size.y) {
        // A new shape: what is anchored to an edge keeps its distance from that edge, as a layout does.
        std::vector<std::pair<GameObject*, Vector2>> anchored;
        KeepAnchored(o, anchored);
        o.rect.sizeDelta = size;
        for (auto& [child, at] : anchored) child->SetAnchoredPosition(at);
    }
    const float k = camera.ScenePerPixel() * scale;
    o.localScale = {k, k};
    if (o.Parent() == root_.get()) o.localPosition = camera.position;
}

void Engine::RefitCanvases() {
    for (auto* c : canvases_) FitCanvas(*c);
}

void Engine::DestroyLater(GameObject* o) {
    if (!o || o == root_.get() || o->destroyPending_) return;
    if (!inFrame_) {
        // Outside a frame nothing is being walked: remove at once.
        GameObject* parent = o->parent_;
        auto& s = parent->children_;
        auto it = std::find_if(s.begin(), s.end(), [o](auto& c) { return c.get() == o; });
        if (it != s.end()) s.erase(it);
        return;
    }
    o->destroyPending_ = true;
    o->PropagateActive(false);
    toDestroy_.push_back(o);
}

void Engine::FlushDestroyed() {
    // Objects destroyed by hooks that run during these removals wait for the next frame, like any destroyed in a
    // frame; both buffers keep their room.
    destroying_.clear();
    destroying_.swap(toDestroy_);
    for (GameObject* o : destroying_) {
        // Skip objects already gone with a destroyed ancestor.
        bool ancestorPending = false;
        for (GameObject* p = o->parent_; p; p = p->parent_)
            if (p->destroyPending_) ancestorPending = true;
        if (ancestorPending) continue;
        auto& s = o->parent_->children_;
        auto it = std::find_if(s.begin(), s.end(), [o](auto& c) { return c.get() == o; });
        if (it != s.end()) s.erase(it);
    }
}

std::vector<BoxCollider2D*> Engine::Colliders() {
    OrderColliders();
    std::vector<BoxCollider2D*> out;
    for (auto* box : colliders_)
        if (box->LiveInScene()) out.push_back(box);
    return out;
}

void Engine::Triggers() {
    OrderColliders();
    const uint64_t pass = GameObject::NewTransformPass();
    // Sized once for every box, filled by index: no capacity check per box.
    live_.resize(colliders_.size());
    liveBounds_.resize(colliders_.size());
    size_t n = 0;
    const bool settled = GameObject::ActivitySettled();
    for (auto* box : colliders_) {
        if (!box->enabled || !(settled ? box->gameObject->activeInHierarchy_ : box->LiveInScene())) continue;
        live_[n] = box;
        const Rect& b = box->CachedBounds(pass);
        // Right and top edges as Rect::Overlaps sums them, once per box rather than once per pair.
        liveBounds_[n] = {b.x, b.y, b.x + b.w, b.y + b.h};
        ++n;
    }
    nowPairs_.clear();
    for (size_t i = 0; i < n; ++i) {
        const Edges a = liveBounds_[i];
        for (size_t j = i + 1; j < n; ++j) {
            const Edges& b = liveBounds_[j];
            if (a.x < b.right && b.x < a.right && a.y < b.top && b.y < a.top)
                nowPairs_.push_back(std::minmax(live_[i], live_[j]));
        }
    }
    // Sorted as a set of pairs would be, so exits go out in the same order.
    std::sort(nowPairs_.begin(), nowPairs_.end());
    exits_.clear();
    std::set_difference(overlaps_.begin(), overlaps_.end(), nowPairs_.begin(), nowPairs_.end(),
                        std::back_inserter(exits_));
    overlaps_.swap(nowPairs_);
    auto tell = [this](BoxCollider2D* self, BoxCollider2D* other) {
        GameObject* o = self->gameObject;
        for (size_t i = 0; i < o->Components().size(); ++i) {
            Component* c = o->Components()[i].get();
            if (c->IsActiveAndEnabled()) c->DoTriggerExit(*other);
            // A hook may destroy either collider; stop if the pair is gone.
            if (!IsRegistered(other)) return;
        }
    };
    // By index: the hooks may start other work, but nothing they do touches this list.
    for (size_t k = 0; k < exits_.size(); ++k) {
        auto [a, b] = exits_[k];
        tell(a, b);
        if (IsRegistered(b) && IsRegistered(a)) tell(b, a);
    }
}

void Engine::Step(float dt) {
    inFrame_ = true;
    Time::deltaTime_ = dt;
    Time::time_ += dt;
    ++Time::frame_;
    // Read before the synthetic sources add their touches, so a lane key stays a key.
    if (!input.keysDown.empty()) input.lastInputKey = true;
    else if (input.mouseDown || std::any_of(input.touches.begin(), input.touches.end(), [](const Touch& t) { return t.phase == TouchPhase::Began; }))
        input.lastInputKey = false;
    for (auto& source : inputSources_) source(input);

    if (input.focusChange) {
        const bool focus = *input.focusChange;
        input.appFocused = focus;
        for (size_t i = 0; i < components_.size(); ++i)
            if (Component* c = components_[i]; c && c->IsActiveAndEnabled()) c->DoFocus(focus);
    }
    events.Process(input);
    Triggers();

    UpdateComponents();
    if (componentsToCompact_) {
        std::erase(components_, nullptr);
        componentsToCompact_ = false;
    }

    RunRoutines();
    tweens_->Update(dt);
    audio.Update();
    FlushDestroyed();
    inFrame_ = false;
    input.BeginFrame();
}

void Engine::UpdateComponents() {
    // Creation order over the components of active objects. A component made during the walk waits for the next
    // frame; one whose object a hook activates is still reached if it comes later than the one running.
    const uint64_t limit = nextSerial_;
    size_t i = 0;
    while (i < updatable_.size()) {
        const auto [serial, c] = updatable_[i];
        if (serial >= limit) break;
        const uint64_t edits = updatableEdits_;
        if (c->enabled && !c->destroyed_ && c->gameObject->activeInHierarchy_) {
            // Start first, and Update unless Start turned it off.
            if (!c->started_) c->DoStart();
            if (c->enabled && !c->destroyed_ && c->gameObject->activeInHierarchy_) c->Update();
        }
        if (c->noUpdate_) {
            // Its class has no per-frame work (it has started by now): it leaves the walk for good. Objects are
            // freed only after the frame, so the component is still there to ask.
            auto at = std::lower_bound(updatable_.begin(), updatable_.end(), serial,
                                       [](const auto& entry, uint64_t s) { return entry.first < s; });
            if (at != updatable_.end() && at->first == serial) at = updatable_.erase(at);
            ++updatableEdits_;
            i = static_cast<size_t>(at - updatable_.begin());
        } else if (updatableEdits_ == edits) {
            ++i;
        } else {
            i = static_cast<size_t>(std::upper_bound(updatable_.begin(), updatable_.end(), serial,
                                                     [](uint64_t s, const auto& entry) { return s < entry.first; }) -
                                    updatable_.begin());
        }
    }
}

// --- routines ---

RoutineId Engine::StartRoutine(Component* owner, Routine r) {
    if (!r.Valid()) return 0;
    // Entries of finished routines are reused, so starting one in steady play allocates nothing here.
    std::unique_ptr<RoutineEntry> entry;
    if (!spareRoutines_.empty()) {
        entry = std::move(spareRoutines_.back());
        spareRoutines_.pop_back();
    } else {
        entry = std::make_unique<RoutineEntry>();
    }
    entry->owner = owner;
    entry->id = nextRoutine_++;
    entry->root = r.Release();
    RoutineEntry* raw = entry.get();
    routines_.push_back(std::move(entry));
    const RoutineId id = raw->id;
    Resume(*raw, raw->root);
    return id;
}

void Engine::Resume(RoutineEntry& e, Routine::Handle h) {
    const RoutineId outer = resuming_;
    while (true) {
        auto& p = h.promise();
        p.wait = Routine::Wait::None;
        resuming_ = e.id;
        h.resume();
        resuming_ = outer;
        if (e.stopped || !h.done()) break;
        if (h == e.root) break;
        // A nested routine finished: its caller goes on at once, in the same frame.
        Routine::Handle parent = p.parent;
        parent.promise().child = {};
        h = parent;
    }
    if (e.stopped || e.root.done()) {
        // Freed by the routine phase (or right here when not inside it).
        e.stopped = true;
    }
}

void Engine::RunRoutines() {
    const double now = Time::time();
    const uint64_t frame = Time::frameCount();
    const size_t count = routines_.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineEntry* e = routines_[i].get();
        if (e->stopped) continue;
        Routine::Handle h = e->root;
        while (h.promise().wait == Routine::Wait::Child && h.promise().child) h = h.promise().child;
        auto& p = h.promise();
        if (e->owner && e->owner->routinesHeld_) {
            // A held frame does not count: a wait begun before it ends that much later.
            if (p.wait == Routine::Wait::Seconds && p.frame < frame) p.due += Time::deltaTime();
            continue;
        }
        bool due = false;
        switch (p.wait) {
            case Routine::Wait::Seconds:
                due = now + kEpsilon >= p.due;
                if (due) p.carry = std::max(0.0, now - p.due);
                break;
            case Routine::Wait::NextFrame: due = frame > p.frame; break;
            case Routine::Wait::Until: due = frame > p.frame && p.until && p.until(); break;
            default: break;
        }
        if (due) Resume(*e, h);
    }
    // Free finished and stopped routines; none of them is running now.
    for (size_t i = 0; i < routines_.size();) {
        if (routines_[i]->stopped) {
            if (Routine::Handle h = TakeOut(i)) h.destroy();
        } else {
            ++i;
        }
    }
}

Routine::Handle Engine::TakeOut(size_t i) {
    std::unique_ptr<RoutineEntry> entry = std::move(routines_[i]);
    routines_.erase(routines_.begin() + static_cast<long>(i));
    const Routine::Handle h = entry->root;
    *entry = RoutineEntry{};
    if (spareRoutines_.size() < kSpareRoutines) spareRoutines_.push_back(std::move(entry));
    return h;   // destroyed by the caller once the entry is out of the list
}

void Engine::StopRoutine(Component* owner, RoutineId id) {
    for (auto& e : routines_)
        if (e->owner == owner && e->id == id) e->stopped = true;
    if (!resuming_ && !tearingDown_) {
        // Not inside a routine: free at once so a stopped frame never lingers.
        for (size_t i = 0; i < routines_.size();) {
            if (routines_[i]->stopped && routines_[i]->owner == owner && routines_[i]->id == id) {
                if (Routine::Handle h = TakeOut(i)) h.destroy();
            } else ++i;
        }
    }
}

void Engine::StopRoutines(Component* owner) {
    bool any = false;
    for (auto& e : routines_)
        if (e->owner == owner) { e->stopped = true; any = true; }
    if (!any) return;
    if (!resuming_) {
        for (size_t i = 0; i < routines_.size();) {
            if (routines_[i]->owner == owner) {
                if (Routine::Handle h = TakeOut(i)) h.destroy();
            } else ++i;
        }
    }
}

size_t Engine::RoutineCount() const {
    size_t n = 0;
    for (auto& e : routines_)
        if (!e->stopped) ++n;
    return n;
}

}  // namespace kf
