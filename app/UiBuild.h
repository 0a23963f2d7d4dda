// Small helpers for building screens in code: UI objects, pictures, labels and buttons with designer values.
#pragma once
#include <functional>
#include <string>

#include "platform/Engine.h"
#include "platform/UI.h"

namespace kf::ui {

// A UI object with its size and its position from the parent's centre (pivot at its own centre unless given).
inline GameObject* Node(GameObject* parent, std::string name, Vector2 size, Vector2 pos = {0, 0},
                        Vector2 pivot = {0.5f, 0.5f}, bool active = true) {
    GameObject* o = parent->AddChild(std::move(name), active);
    o->isUI = true;
    o->rect.pivot = pivot;
    o->SetSize(size);
    o->SetAnchoredPosition(pos);
    return o;
}

// A rectangle that stretches over its whole parent.
inline GameObject* Fill(GameObject* parent, std::string name, bool active = true) {
    GameObject* o = parent->AddChild(std::move(name), active);
    o->isUI = true;
    o->rect.anchorMin = {0, 0};
    o->rect.anchorMax = {1, 1};
    o->rect.sizeDelta = {0, 0};
    o->localPosition = {0, 0};
    return o;
}

// The height of the reference layout that screens are built in (a taller screen grows the canvas's height).
inline constexpr float kReferenceHeight = 1280;

// Keeps an object placed from its parent's centre in the reference layout at the same distance from the parent's
// top edge (`edge` 1) or bottom edge (0) however tall the parent is.
inline GameObject* KeepToEdge(GameObject* o, float edge) {
    const Vector2 fromCentre = o->AnchoredPosition();
    o->rect.anchorMin.y = o->rect.anchorMax.y = edge;
    o->SetAnchoredPosition({fromCentre.x, fromCentre.y - (edge - 0.5f) * kReferenceHeight});
    return o;
}
inline GameObject* KeepToTop(GameObject* o) { return KeepToEdge(o, 1.f); }
inline GameObject* KeepToBottom(GameObject* o) { return KeepToEdge(o, 0.f); }

inline Image* Picture(GameObject* o, Sprite sprite, Color color = Color::White(), bool takesPresses = false) {
    auto* img = o->AddComponent<Image>();
    img->sprite = sprite;
    img->color = color;
    img->raycastTarget = takesPresses;
    return img;
}

inline Label* Text(GameObject* o, std::string text, float size, Color color = Color::White(), TextAlign align = TextAlign::Center) {
    auto* l = o->AddComponent<Label>();
    l->fontSize = size;
    l->color = color;
    l->align = align;
    l->SetText(std::move(text));
    return l;
}

// A button named after its handler: a picture that takes presses, and an optional caption.
inline GameObject* MakeButton(GameObject* parent, std::string name, Sprite sprite, Vector2 size, Vector2 pos,
                              std::function<void()> onClick, const std::string& caption = "", float captionSize = 44) {
    GameObject* o = Node(parent, std::move(name), size, pos);
    Picture(o, sprite, Color::White(), true);
    o->AddComponent<Button>()->onClick = std::move(onClick);
    if (!caption.empty()) Text(Node(o, "Caption", size), caption, captionSize);
    return o;
}

// The keyboard's focus frame: four bars of `color` just inside the edges of a rectangle that stretches over its
// parent, `outset` units larger on each side. It takes no presses.
inline GameObject* FocusFrame(GameObject* parent, std::string name, Color color, float bar = 6, float outset = 0, bool active = false) {
    GameObject* frame = parent->AddChild(std::move(name), active);
    frame->isUI = true;
    frame->rect.anchorMin = {0, 0};
    frame->rect.anchorMax = {1, 1};
    frame->rect.sizeDelta = {2 * outset, 2 * outset};
    frame->localPosition = {0, 0};
    struct Bar {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, sizeDelta;
    };
    for (const Bar& b : {Bar{"Top", {0, 1}, {1, 1}, {0.5f, 1}, {0, bar}}, Bar{"Bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, bar}},
                         Bar{"Left", {0, 0}, {0, 1}, {0, 0.5f}, {bar, 0}}, Bar{"Right", {1, 0}, {1, 1}, {1, 0.5f}, {bar, 0}}}) {
        GameObject* o = frame->AddChild(b.name);
        o->isUI = true;
        o->rect.anchorMin = b.anchorMin;
        o->rect.anchorMax = b.anchorMax;
        o->rect.pivot = b.pivot;
        o->rect.sizeDelta = b.sizeDelta;
        o->SetAnchoredPosition({0, 0});
        Picture(o, {}, color);
    }
    return frame;
}

}  // namespace kf::ui
