// The frame loop, the routine runner, trigger exits and scene bookkeeping.
#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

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
      http_(s.http) {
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

void Engine::Register(Component* c) {
    components_.push_back(c);
    if (auto* canvas = dynamic_cast<Canvas*>(c)) canvases_.push_back(canvas);
}

void Engine::Unregister(Component* c) {
    if (!c) return;
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) *it = nullptr;   // compacted after the update walk
    std::erase(canvases_, c);
    if (auto* box = dynamic_cast<BoxCollider2D*>(c))
        std::erase_if(overlaps_, [box](const auto& p) { return p.first == box || p.second == box; });
    events.Forget(c);
}

void Engine::FitCanvas(Canvas& canvas) {
    GameObject& o = *canvas.gameObject;
    const float scale = canvas.ScaleFactor(camera.screenSize);
    o.isUI = true;
    o.rect.anchorMin = o.rect.anchorMax = {0.5f, 0.5f};
    o.rect.sizeDelta = camera.screenSize / scale;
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
    auto pending = std::move(toDestroy_);
    toDestroy_.clear();
    for (GameObject* o : pending) {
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
    std::vector<BoxCollider2D*> out;
    VisitActive([&](GameObject& o) {
        for (auto& c : o.Components())
            if (auto* b = dynamic_cast<BoxCollider2D*>(c.get()); b && b->enabled) out.push_back(b);
    });
    return out;
}

void Engine::Triggers() {
    const auto boxes = Colliders();
    std::vector<Rect> bounds;
    bounds.reserve(boxes.size());
    for (auto* b : boxes) bounds.push_back(b->SceneBounds());
    std::set<std::pair<BoxCollider2D*, BoxCollider2D*>> now;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (bounds[i].Overlaps(bounds[j])) now.insert(std::minmax(boxes[i], boxes[j]));
    std::vector<std::pair<BoxCollider2D*, BoxCollider2D*>> exits;
    for (const auto& p : overlaps_)
        if (!now.count(p)) exits.push_back(p);
    overlaps_ = std::move(now);
    auto tell = [this](BoxCollider2D* self, BoxCollider2D* other) {
        GameObject* o = self->gameObject;
        for (size_t i = 0; i < o->Components().size(); ++i) {
            Component* c = o->Components()[i].get();
            if (c->IsActiveAndEnabled()) c->DoTriggerExit(*other);
            // A hook may destroy either collider; stop if the pair is gone.
            if (std::find(components_.begin(), components_.end(), other) == components_.end()) return;
        }
    };
    for (auto [a, b] : exits) {
        tell(a, b);
        if (std::find(components_.begin(), components_.end(), b) != components_.end() &&
            std::find(components_.begin(), components_.end(), a) != components_.end())
            tell(b, a);
    }
}

void Engine::Step(float dt) {
    inFrame_ = true;
    Time::deltaTime_ = dt;
    Time::time_ += dt;
    ++Time::frame_;
    for (auto& source : inputSources_) source(input);

    if (input.focusChange) {
        const bool focus = *input.focusChange;
        for (size_t i = 0; i < components_.size(); ++i)
            if (Component* c = components_[i]; c && c->IsActiveAndEnabled()) c->DoFocus(focus);
    }
    events.Process(input);
    Triggers();

    const size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && c->IsActiveAndEnabled()) c->DoUpdate();
    }
    std::erase(components_, nullptr);

    RunRoutines();
    tweens_->Update(dt);
    audio.Update();
    FlushDestroyed();
    inFrame_ = false;
    input.BeginFrame();
}

// --- routines ---

RoutineId Engine::StartRoutine(Component* owner, Routine r) {
    if (!r.Valid()) return 0;
    auto entry = std::make_unique<RoutineEntry>();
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
            Routine::Handle h = routines_[i]->root;
            routines_.erase(routines_.begin() + static_cast<long>(i));
            if (h) h.destroy();
        } else {
            ++i;
        }
    }
}

void Engine::StopRoutine(Component* owner, RoutineId id) {
    for (auto& e : routines_)
        if (e->owner == owner && e->id == id) e->stopped = true;
    if (!resuming_ && !tearingDown_) {
        // Not inside a routine: free at once so a stopped frame never lingers.
        for (size_t i = 0; i < routines_.size();) {
            if (routines_[i]->stopped && routines_[i]->owner == owner && routines_[i]->id == id) {
                Routine::Handle h = routines_[i]->root;
                routines_.erase(routines_.begin() + static_cast<long>(i));
                if (h) h.destroy();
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
                Routine::Handle h = routines_[i]->root;
                routines_.erase(routines_.begin() + static_cast<long>(i));
                if (h) h.destroy();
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
