// Raycasts over the UI in reverse draw order and routes presses, releases and drags to handlers.
#include "platform/EventSystem.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/UI.h"

namespace kf {

namespace {
// Topmost first: the last graphic drawn at the point wins, as the player sees it.
Graphic* Raycast(GameObject& o, Vector2 scene, bool parentBlocks) {
    if (!o.ActiveInHierarchy()) return nullptr;
    bool blocks = parentBlocks;
    if (auto* g = o.GetComponent<CanvasGroup>(); g && !g->blocksRaycasts) blocks = false;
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

EventSystem::Press* EventSystem::Find(int id) {
    for (auto& [pressId, press] : presses_)
        if (pressId == id) return &press;
    return nullptr;
}

void EventSystem::Down(int id, Vector2 p) {
    if (Find(id)) Up(id, p);
    Graphic* hit = RaycastTop(p);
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
    if (!press.handler || (p - press.start).Length() < dragThreshold) return;
    PointerHandler* dragger = DragHandlerFrom(press.handler->gameObject);
    if (!dragger) return;
    if (dragger != press.handler) {
        press.handler->OnPointerUp(Event(id, p, press), false);   // the press became a drag: no click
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
    const bool over = HandlerFor(RaycastTop(p)) == press.handler;
    press.handler->OnPointerUp(Event(id, p, press), over);
}

void EventSystem::Scroll(Vector2 p, float notches) {
    // What covers the point (an overlay, an ad) takes the wheel as it takes a press.
    Graphic* hit = RaycastTop(p);
    if (!hit || !Interactable(hit->gameObject)) return;
    if (PointerHandler* h = DragHandlerFrom(hit->gameObject)) h->OnScroll(Event(-1, p, Press{h, nullptr, p}), notches);
}

void EventSystem::Forget(const Component* c) {
    std::erase_if(presses_, [c](const auto& entry) { return entry.second.handler == c || entry.second.dragger == c; });
}

}  // namespace kf
