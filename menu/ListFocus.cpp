// Arrow keys and Enter on the level list.
#include "menu/ListFocus.h"

#include <algorithm>
#include <cmath>

#include "menu/InfoLevel.h"
#include "menu/ListLevelV2.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Script.h"
#include "platform/UI.h"
#include "shell/KeyFocus.h"

namespace kf {

void ListFocus::MoveFocus(int delta) {
    if (!list) return;
    const int count = list->Data().Count();
    if (count == 0) {
        focus = -1;
        return;
    }
    // The first press picks the top row in view, so the frame appears where the player is looking.
    const float pitch = list->rowHeight + list->spacing;
    const int top = pitch > 0 ? static_cast<int>(std::ceil(list->ScrollPosition() / pitch - 0.01f)) : 0;
    focus = focus < 0 ? top : focus + delta;
    focus = std::clamp(focus, 0, count - 1);
    KeepInView();
}

void ListFocus::KeepInView() {
    const float pitch = list->rowHeight + list->spacing;
    const float view = list->gameObject->Size().y;
    const float top = static_cast<float>(focus) * pitch;
    if (top < list->ScrollPosition()) list->SetScrollPosition(top);
    else if (top + list->rowHeight > list->ScrollPosition() + view) list->SetScrollPosition(top + list->rowHeight - view);
}

bool ListFocus::PressFocused() {
    if (!list || focus < 0) return false;
    for (GameObject* row : list->Rows()) {
        if (list->EntryOf(row) != focus) continue;
        MyListItemViewsHolder* holder = list->HolderOf(row);
        InfoLevel* info = holder ? holder->infoLevel : nullptr;
        if (!info) return false;
        GameObject* target = info->ButtonPlay && info->ButtonPlay->activeSelf() ? info->ButtonPlay : info->ButtonAds;
        if (!target || !PressReaches(Engine::Current(), *target)) return false;
        auto* button = target->GetComponent<Button>();
        if (!button) return false;
        button->Click();
        return true;
    }
    return false;
}

void ListFocus::PlaceHighlight() {
    if (!highlight) return;
    GameObject* shown = nullptr;
    if (focus >= 0)
        for (GameObject* row : list->Rows())
            if (list->EntryOf(row) == focus) shown = row;
    highlight->SetActive(shown != nullptr);
    if (!shown) return;
    highlight->rect.anchorMin = shown->rect.anchorMin;
    highlight->rect.anchorMax = shown->rect.anchorMax;
    highlight->rect.pivot = shown->rect.pivot;
    highlight->rect.sizeDelta = shown->rect.sizeDelta;
    highlight->SetAnchoredPosition(shown->AnchoredPosition());
    // Over the rows, which the list makes as it needs them.
    GameObject* parent = highlight->Parent();
    if (parent && parent->Child(parent->ChildCount() - 1) != highlight) highlight->SetAsLastSibling();
}

void ListFocus::Update() {
    if (!list) return;
    if (list->categoryChanges != seenCategory_) {
        seenCategory_ = list->categoryChanges;
        focus = -1;
    }
    if (focus >= list->Data().Count()) focus = list->Data().Count() - 1;
    const bool down = Input::GetKeyDown(Key::Down), up = Input::GetKeyDown(Key::Up), enter = Input::GetKeyDown(Key::Return);
    // Only while the keyboard's focus lets the list have its keys, and a tap could reach it: no popup, transition or
    // ad over it. (Asked only on a key press: it walks the screen's graphics.)
    const bool keysHere = !KeyFocus::instance || KeyFocus::instance->KeysFor(gameObject);
    if ((down || up || enter) && keysHere && PressReaches(Engine::Current(), *list->gameObject)) {
        if (down) MoveFocus(1);
        if (up) MoveFocus(-1);
        if (enter && PressFocused()) (void)Input::TakeKeyDown(Key::Return);
    }
    if (focus >= 0 || (highlight && highlight->activeSelf())) PlaceHighlight();
}

}  // namespace kf
