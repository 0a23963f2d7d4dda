// Tab, Shift+Tab, the arrows and Enter over the buttons that app/ names.
#include "shell/KeyFocus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Engine.h"
#include "platform/EventSystem.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Script.h"
#include "platform/UI.h"

namespace kf {

GameObject* KeyFocus::Focused() const { return current_ >= 0 ? stops[static_cast<size_t>(current_)].target : nullptr; }

bool KeyFocus::Reachable(int index) const {
    if (index < 0 || index >= static_cast<int>(stops.size())) return false;
    const Stop& s = stops[static_cast<size_t>(index)];
    Engine& engine = Engine::Current();
    if (!s.target || !s.target->ActiveInHierarchy()) return false;
    return PressReaches(engine, *s.target) || (s.cover && PressReaches(engine, *s.cover));
}

bool KeyFocus::KeysFor(const GameObject* target) const {
    if (current_ >= 0 && stops[static_cast<size_t>(current_)].target == target) return true;
    return !Reachable(current_);
}

Vector2 KeyFocus::Centre(int index) const {
    const Rect r = Bounds(index);
    return {r.x + r.w / 2, r.y + r.h / 2};
}

Rect KeyFocus::Bounds(int index) const {
    const GameObject* t = stops[static_cast<size_t>(index)].target;
    const Rect r = t->LocalRect();
    const Camera& camera = Engine::Current().camera;
    Vector2 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vector2 hi{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (const Vector2 corner : {Vector2{r.x, r.y}, Vector2{r.x + r.w, r.y}, Vector2{r.x, r.y + r.h}, Vector2{r.x + r.w, r.y + r.h}}) {
        const Vector2 p = camera.WorldToScreenPoint(t->TransformPoint(corner));
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

int KeyFocus::Arrival(int delta) const {
    const int n = static_cast<int>(stops.size());
    for (int i = 0; i < n; ++i)
        if (stops[static_cast<size_t>(i)].start && Reachable(i)) return i;
    for (int k = 0; k < n; ++k) {
        const int i = delta >= 0 ? k : n - 1 - k;
        if (Reachable(i)) return i;
    }
    return -1;
}

void KeyFocus::Focus(int index) {
    if (index < -1 || index >= static_cast<int>(stops.size())) index = -1;
    if (index != current_) {
        // A stop covered or hidden keeps its own mark for when it comes back (the list's row under a popup).
        if (current_ >= 0 && stops[static_cast<size_t>(current_)].onFocus && Reachable(current_))
            stops[static_cast<size_t>(current_)].onFocus(false);
        current_ = index;
        if (current_ >= 0 && stops[static_cast<size_t>(current_)].onFocus) stops[static_cast<size_t>(current_)].onFocus(true);
    }
    Place();
}

void KeyFocus::Next(int delta) {
    if (!Reachable(current_)) {
        Focus(Arrival(delta));
        return;
    }
    const int n = static_cast<int>(stops.size());
    for (int k = 1; k < n; ++k) {
        const int i = ((current_ + delta * k) % n + n) % n;
        if (Reachable(i)) {
            Focus(i);
            return;
        }
    }
}

void KeyFocus::Toward(Vector2 direction) {
    if (!Reachable(current_)) {
        Focus(Arrival(1));
        return;
    }
    const Vector2 from = Centre(current_);
    const Rect cur = Bounds(current_);
    const bool vertical = direction.y != 0;
    // The current button's edge on that side, and how far a point lies on beyond it.
    const float edge = vertical ? (direction.y > 0 ? cur.y + cur.h : cur.y) : (direction.x > 0 ? cur.x + cur.w : cur.x);
    auto beyond = [&](float x, float y) { return ((vertical ? y : x) - edge) * (vertical ? direction.y : direction.x); };
    int best = -1;
    float bestCost = std::numeric_limits<float>::max();
    for (int i = 0; i < static_cast<int>(stops.size()); ++i) {
        if (i == current_ || !Reachable(i)) continue;
        // Only what lies past the edge (its centre does), counted from its near edge and from how far aside of
        // its span it is (none when it spans the centre): a large target (the list) counts from its edge.
        const Rect r = Bounds(i);
        if (beyond(Centre(i).x, Centre(i).y) <= 0) continue;   // not that way
        const float nearOn = std::min(beyond(r.x, r.y), beyond(r.x + r.w, r.y + r.h));
        const float lo = vertical ? r.x : r.y, hi = vertical ? r.x + r.w : r.y + r.h, at = vertical ? from.x : from.y;
        const float aside = at < lo ? lo - at : (at > hi ? at - hi : 0.f);
        // Straight ahead first: a step aside weighs twice a step on.
        const float cost = std::max(nearOn, 0.f) + 2 * aside;
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    if (best >= 0) Focus(best);
}

bool KeyFocus::Press() {
    if (!Reachable(current_)) return false;
    Engine& engine = Engine::Current();
    const Graphic* top = engine.events.RaycastTop(Centre(current_));
    if (!top) return false;
    // The nearest handler above the picture a finger would touch, as a tap's press finds it.
    for (GameObject* o = top->gameObject; o; o = o->Parent()) {
        if (!o->GetComponent<PointerHandler>()) continue;
        auto* button = o->GetComponent<Button>();
        if (!button || !button->interactable) return false;
        button->Click();
        return true;
    }
    return false;
}

void KeyFocus::Place() {
    if (!frame) return;
    GameObject* target = Focused();
    const Stop* stop = target ? &stops[static_cast<size_t>(current_)] : nullptr;
    if (!stop || stop->ownKeys) {   // a stop that marks its own focus has no frame of ours
        if (frame->activeSelf()) frame->SetActive(false);
        return;
    }
    if (stop->cover && stop->cover->ActiveInHierarchy()) target = stop->cover;   // drawn over the lock, not under it
    if (frame->Parent() != target) {
        frame->SetParent(target);
        const bool fixed = stop->frameSize.x > 0 && stop->frameSize.y > 0;
        frame->rect.anchorMin = fixed ? Vector2{0.5f, 0.5f} : Vector2{0, 0};
        frame->rect.anchorMax = fixed ? Vector2{0.5f, 0.5f} : Vector2{1, 1};
        frame->rect.pivot = {0.5f, 0.5f};
        frame->rect.sizeDelta = fixed ? stop->frameSize : Vector2{2 * outset, 2 * outset};
        // The frame and its parts sit at their anchors, so they follow the new target's size.
        frame->SetAnchoredPosition({0, 0});
        for (size_t i = 0; i < frame->ChildCount(); ++i) frame->Child(i)->SetAnchoredPosition({0, 0});
    }
    if (target->Child(target->ChildCount() - 1) != frame) frame->SetAsLastSibling();
    if (!frame->activeSelf()) frame->SetActive(true);
}

void KeyFocus::Update() {
    // A finger or the mouse puts the focus away: the frame is for the keyboard.
    if (!Input::LastInputWasKey()) {
        if (current_ >= 0) Focus(-1);
        for (size_t i = 0; i < stops.size(); ++i)
            if (i < startShown_.size()) startShown_[i] = stops[i].target && stops[i].target->ActiveInHierarchy();
        return;
    }
    startShown_.resize(stops.size(), false);
    for (size_t i = 0; i < stops.size(); ++i) {
        if (!stops[i].start) continue;
        const bool shown = stops[i].target && stops[i].target->ActiveInHierarchy();
        if (shown && !startShown_[i]) Focus(static_cast<int>(i));
        startShown_[i] = shown;
    }

    const bool tab = Input::GetKeyDown(Key::Tab);
    const bool left = Input::GetKeyDown(Key::Left), right = Input::GetKeyDown(Key::Right);
    const bool up = Input::GetKeyDown(Key::Up), down = Input::GetKeyDown(Key::Down);
    const bool enter = Input::GetKeyDown(Key::Return);
    if (!(tab || left || right || up || down || enter)) {
        if (current_ >= 0) Place();   // its cover may have come or gone
        return;
    }
    const bool here = Reachable(current_);
    const bool own = here && stops[static_cast<size_t>(current_)].ownKeys;
    if (tab) {
        const bool shift = Input::GetKey(Key::LeftShift) || Input::GetKey(Key::RightShift);
        Next(shift ? -1 : 1);
    } else if (up || down) {
        if (!here) {
            // The arrows move a list's own focus when nothing else has it: the focus goes to the list.
            int list = -1;
            for (int i = 0; i < static_cast<int>(stops.size()) && list < 0; ++i)
                if (stops[static_cast<size_t>(i)].ownKeys && Reachable(i)) list = i;
            if (list >= 0) Focus(list);
            else Toward({0, down ? 1.f : -1.f});
        } else if (!own) {
            Toward({0, down ? 1.f : -1.f});
        }
    } else if (left || right) {
        Toward({right ? 1.f : -1.f, 0});
    } else if (enter && here && !own) {
        // Used up even when the tap it makes finds nothing to press (a lock), so no other button takes it.
        (void)Press();
        (void)Input::TakeKeyDown(Key::Return);
    }
}

}  // namespace kf
