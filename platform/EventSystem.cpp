// Raycasts over the UI in reverse draw order and routes presses, releases and drags to handlers.
#include "platform/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/ScrollList.h"
#include "platform/UI.h"

namespace kf {

namespace {
// Topmost first: the last graphic drawn at the point wins, as the player sees it.
Graphic* Raycast(GameObject& o, Vector2 scene, bool parentBlocks) {
    if (!o.ActiveInHierarchy()) return nullptr;
    bool blocks = parentBlocks;
    if (auto* g = o.GetComponent<CanvasGroup>(); g && !g->blocksRaycasts) blocks = false;
    // What a clipping list holds is seen only inside its view, and takes presses only there: a row scrolled under
    // the tabs above the list must not take the tabs' presses.
    if (o.isUI && o.HasKind(Component::kPointerHandler))
        if (auto* list = o.GetComponent<ScrollList>(); list && list->clip && !o.ContainsScenePoint(scene)) return nullptr;
    for (size_t i = o.ChildCount(); i-- > 0;)
        if (auto* hit = Raycast(*o.Child(i), scene, blocks)) return hit;
    if (!blocks || !o.isUI) return nullptr;
    if (!o.HasKind(Component::kGraphic)) return nullptr;
    for (auto& c : o.Components()) {
        if (!c->Is(Component::kGraphic)) continue;
        auto* g = static_cast<Graphic*>(c.get());
        if (g->enabled && g->raycastTarget && o.ContainsScenePoint(scene)) return g;
    }
    return nullptr;
}

// One group with `interactable` off, on the object or anywhere above it, is enough to refuse.
bool Interactable(const GameObject* o) {
    for (; o; o = o->Parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->interactable) return false;
    return true;
}

PointerHandler* HandlerFor(Graphic* g) {
    if (!g) return nullptr;
    for (GameObject* o = g->gameObject; o; o = o->Parent()) {
        if (!o->HasKind(Component::kPointerHandler)) continue;
        for (auto& c : o->Components()) {
            if (!c->Is(Component::kPointerHandler)) continue;
            auto* h = static_cast<PointerHandler*>(c.get());
            if (!h->IsActiveAndEnabled()) continue;
            // A button that can't be used ends the search instead of passing the press to a
            // handler above it. Down then looks for a drag handler from the same graphic, so a
            // list can still be scrolled by its disabled buttons.
            if (h->Is(Component::kButton))
                if (auto* b = static_cast<Button*>(h); !b->interactable || !Interactable(o)) return nullptr;
            return h;
        }
    }
    return nullptr;
}

PointerHandler* DragHandlerFrom(GameObject* o) {
    for (; o; o = o->Parent()) {
        if (!o->HasKind(Component::kPointerHandler)) continue;
        for (auto& c : o->Components()) {
            if (!c->Is(Component::kPointerHandler)) continue;
            if (auto* h = static_cast<PointerHandler*>(c.get()); h->IsActiveAndEnabled() && h->HandlesDrag()) return h;
        }
    }
    return nullptr;
}
}  // namespace

Graphic* EventSystem::RaycastTop(Vector2 screen) const {
    auto& e = Engine::Current();
    return Raycast(e.Root(), e.camera.ScreenToWorldPoint(screen), true);
}

namespace {

// A control: a graphic whose press goes to a click handler (not only to a list's dragging).
bool IsControl(Graphic* g) {
    PointerHandler* h = HandlerFor(g);
    return h && !h->HandlesDrag();
}

// A press outside a clipping list's view reaches nothing inside the list.
bool InsideClippingList(const GameObject& o, Vector2 scene) {
    for (const GameObject* p = o.Parent(); p; p = p->Parent())
        if (auto* l = p->GetComponent<ScrollList>(); l && l->clip) return p->ContainsScenePoint(scene);
    return true;
}

// Screen pixels to the object's local units, along x and y, near a scene point (UI is not turned).
Vector2 LocalPerPixel(const GameObject& o, Vector2 scene, float scenePerPixel) {
    const Vector2 at = o.InverseTransformPoint(scene);
    return {(o.InverseTransformPoint(scene + Vector2{scenePerPixel, 0}) - at).Length(),
            (o.InverseTransformPoint(scene + Vector2{0, scenePerPixel}) - at).Length()};
}

Rect Grown(Rect r, Vector2 minimum) {
    if (r.w < minimum.x) {
        r.x -= (minimum.x - r.w) / 2;
        r.w = minimum.x;
    }
    if (r.h < minimum.y) {
        r.y -= (minimum.y - r.h) / 2;
        r.h = minimum.y;
    }
    return r;
}

struct PressSearch {
    Vector2 scene;
    float scenePerPixel = 1;
    float minPixels = 0;
    Graphic* nearest = nullptr;   // the nearest control whose grown area holds the point, above the walk's place
    float nearestPixels = 0;

    // Topmost first, as Raycast; returns the graphic exactly under the point, having looked at every control above it.
    Graphic* Walk(GameObject& o, bool parentBlocks) {
        if (!o.ActiveInHierarchy()) return nullptr;
        bool blocks = parentBlocks;
        if (auto* g = o.GetComponent<CanvasGroup>(); g && !g->blocksRaycasts) blocks = false;
        for (size_t i = o.ChildCount(); i-- > 0;)
            if (auto* hit = Walk(*o.Child(i), blocks)) return hit;
        if (!blocks || !o.isUI || !o.HasKind(Component::kGraphic)) return nullptr;
        for (auto& c : o.Components()) {
            if (!c->Is(Component::kGraphic)) continue;
            auto* g = static_cast<Graphic*>(c.get());
            if (!g->enabled || !g->raycastTarget) continue;
            if (o.ContainsScenePoint(scene)) return g;
            Consider(o, g);
        }
        return nullptr;
    }

    void Consider(GameObject& o, Graphic* g) {
        const Vector2 perPixel = LocalPerPixel(o, scene, scenePerPixel);
        if (perPixel.x <= 0 || perPixel.y <= 0) return;
        const Rect r = o.LocalRect();
        const Vector2 p = o.InverseTransformPoint(scene);
        if (!Grown(r, perPixel * minPixels).Contains(p)) return;
        const float dx = std::max({r.x - p.x, 0.f, p.x - (r.x + r.w)}) / perPixel.x;
        const float dy = std::max({r.y - p.y, 0.f, p.y - (r.y + r.h)}) / perPixel.y;
        const float d = std::hypot(dx, dy);
        if (nearest && d >= nearestPixels) return;   // a tie goes to the one drawn above
        if (!IsControl(g) || !InsideClippingList(o, scene)) return;
        nearest = g;
        nearestPixels = d;
    }
};

}  // namespace

Graphic* EventSystem::PressTarget(Vector2 screen) const {
    auto& e = Engine::Current();
    const Vector2 scene = e.camera.ScreenToWorldPoint(screen);
    if (minPressPixels <= 0) return Raycast(e.Root(), scene, true);
    PressSearch search{scene, e.camera.ScenePerPixel(), minPressPixels};
    Graphic* exact = search.Walk(e.Root(), true);
    // What is exactly under the finger keeps it when it is a control itself (nearest of all) or when no control
    // above it reaches this far; a plain picture (a panel, a backdrop) gives the press to the control beside it.
    if (exact && (IsControl(exact) || !search.nearest)) return exact;
    return search.nearest ? search.nearest : exact;
}

Rect EventSystem::PressArea(const GameObject& o) const {
    auto& e = Engine::Current();
    const Rect r = o.LocalRect();
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (Vector2 corner : {Vector2{r.x, r.y}, Vector2{r.x + r.w, r.y}, Vector2{r.x, r.y + r.h}, Vector2{r.x + r.w, r.y + r.h}}) {
        const Vector2 s = e.camera.WorldToScreenPoint(o.TransformPoint(corner));
        minX = std::min(minX, s.x); maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y); maxY = std::max(maxY, s.y);
    }
    return Grown({minX, minY, maxX - minX, maxY - minY}, {minPressPixels, minPressPixels});
}

PointerEvent EventSystem::Event(int id, Vector2 p, const Press& press) const {
    return {id, p, Engine::Current().camera.ScreenToWorldPoint(p), press.start};
}

void EventSystem::Process(const InputState& input) {
    if (input.platform == RuntimePlatform::Android) {
        for (const auto& t : input.touches) {
            if (t.phase == TouchPhase::Began) Down(t.fingerId, t.position);
            else if (t.phase == TouchPhase::Moved) Move(t.fingerId, t.position);
            else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
                Move(t.fingerId, t.position);
                Up(t.fingerId, t.position);
            }
        }
    }
    if (input.mouseWheel != 0) Scroll(input.mousePosition, input.mouseWheel);
    if (input.platform != RuntimePlatform::Android) {
        if (input.mouseDown) Down(-1, input.mousePosition);
        else if (input.mouseHeld) Move(-1, input.mousePosition);
        if (input.mouseUp) {
            Move(-1, input.mousePosition);
            Up(-1, input.mousePosition);
        }
    }
}

// The pointer leads into `presses_`, so it holds only until an entry is added or erased.
EventSystem::Press* EventSystem::Find(int id) {
    for (auto& [pressId, press] : presses_)
        if (pressId == id) return &press;
    return nullptr;
}

void EventSystem::Down(int id, Vector2 p) {
    if (Find(id)) Up(id, p);
    Graphic* hit = PressTarget(p);
    PointerHandler* handler = HandlerFor(hit);
    // A press on a plain picture inside a scroll list still scrolls it.
    if (!handler && hit) handler = DragHandlerFrom(hit->gameObject);
    Press press{handler, nullptr, p};
    // Up may have run hooks that pressed this id again.
    if (Press* again = Find(id)) *again = press;
    else presses_.emplace_back(id, press);
    if (handler) handler->OnPointerDown(Event(id, p, press));
}

void EventSystem::Move(int id, Vector2 p) {
    Press* found = Find(id);
    if (!found) return;
    Press& press = *found;
    if (press.dragger) {
        press.dragger->OnDrag(Event(id, p, press));
        return;
    }
    // Distance is measured from where the press began, not from the last move. At the default 12,
    // a press at (100, 100) becomes a drag on reaching (100, 112), since only shorter distances
    // return here.
    if (!press.handler || (p - press.start).Length() < dragThreshold) return;
    PointerHandler* dragger = DragHandlerFrom(press.handler->gameObject);
    // With nothing to drag, the press stays a press however far it moves, and can still click if
    // released over its handler.
    if (!dragger) return;
    if (dragger != press.handler) {
        press.handler->OnPointerUp(Event(id, p, press), false);   // the press became a drag: no click
        // From here the press belongs to the dragger alone, so Forget on the first handler no
        // longer drops the drag.
        press.handler = dragger;
    }
    press.dragger = dragger;
    dragger->OnBeginDrag(Event(id, p, press));
    dragger->OnDrag(Event(id, p, press));
}

void EventSystem::Up(int id, Vector2 p) {
    auto it = std::find_if(presses_.begin(), presses_.end(), [id](const auto& entry) { return entry.first == id; });
    if (it == presses_.end()) return;
    Press press = it->second;
    presses_.erase(it);
    if (press.dragger) {
        press.dragger->OnEndDrag(Event(id, p, press));
        press.dragger->OnPointerUp(Event(id, p, press), false);
        return;
    }
    if (!press.handler) return;
    const bool over = HandlerFor(PressTarget(p)) == press.handler;
    press.handler->OnPointerUp(Event(id, p, press), over);
}

void EventSystem::Scroll(Vector2 p, float notches) {
    // What covers the point (an overlay, an ad) takes the wheel as it takes a press.
    Graphic* hit = RaycastTop(p);
    if (!hit || !Interactable(hit->gameObject)) return;
    if (PointerHandler* h = DragHandlerFrom(hit->gameObject)) h->OnScroll(Event(-1, p, Press{h, nullptr, p}), notches);
}

// Matching presses vanish without a release or end-of-drag event, and later moves and releases of
// those ids find no entry and do nothing.
void EventSystem::Forget(const Component* c) {
    std::erase_if(presses_, [c](const auto& entry) { return entry.second.handler == c || entry.second.dragger == c; });
}

}  // namespace kf
