// Raycasts over the UI in reverse draw order and routes presses, releases and drags to handlers.
#include "platform/EventSystem.h"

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
    for (auto& c : o.Components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled && g->raycastTarget && o.ContainsScenePoint(scene))
            return g;
    return nullptr;
}

bool Interactable(const GameObject* o) {
    for (; o; o = o->Parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && !g->interactable) return false;
    return true;
}

PointerHandler* HandlerFor(Graphic* g) {
    if (!g) return nullptr;
    for (GameObject* o = g->gameObject; o; o = o->Parent())
        for (auto& c : o->Components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->IsActiveAndEnabled()) {
                if (auto* b = dynamic_cast<Button*>(h); b && (!b->interactable || !Interactable(o))) return nullptr;
                return h;
            }
    return nullptr;
}

PointerHandler* DragHandlerFrom(GameObject* o) {
    for (; o; o = o->Parent())
        for (auto& c : o->Components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->IsActiveAndEnabled() && h->HandlesDrag()) return h;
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
    } else {
        if (input.mouseDown) Down(-1, input.mousePosition);
        else if (input.mouseHeld) Move(-1, input.mousePosition);
        if (input.mouseUp) {
            Move(-1, input.mousePosition);
            Up(-1, input.mousePosition);
        }
    }
}

void EventSystem::Down(int id, Vector2 p) {
    if (presses_.count(id)) Up(id, p);
    Graphic* hit = RaycastTop(p);
    PointerHandler* handler = HandlerFor(hit);
    // A press on a plain picture inside a scroll list still scrolls it.
    if (!handler && hit) handler = DragHandlerFrom(hit->gameObject);
    Press press{handler, nullptr, p};
    presses_[id] = press;
    if (handler) handler->OnPointerDown(Event(id, p, press));
}

void EventSystem::Move(int id, Vector2 p) {
    auto it = presses_.find(id);
    if (it == presses_.end()) return;
    Press& press = it->second;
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
    auto it = presses_.find(id);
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

void EventSystem::Forget(const Component* c) {
    for (auto it = presses_.begin(); it != presses_.end();) {
        if (it->second.handler == c || it->second.dragger == c) it = presses_.erase(it);
        else ++it;
    }
}

}  // namespace kf
