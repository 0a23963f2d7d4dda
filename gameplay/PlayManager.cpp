// Finger bookkeeping: records are added on touch-down and removed on touch-up of the same finger id.
#include "gameplay/PlayManager.h"

#include <algorithm>

#include "gameplay/InfoNode.h"
#include "gameplay/InfoNodeDouble.h"
#include "gameplay/ScenePause.h"
#include "gameplay/SpawnNode.h"
#include "outcome/InfoGoldWinDown.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Physics2D.h"

namespace kf {

PlayManager::Hit PlayManager::HitTest(Vector2 screen, InfoNode** tile) {
    // The pause button lies over the field's top corner: a press on it is the button's alone.
    if (ScenePause::TakesPressAt(screen)) return Hit::None;
    const Vector2 scene = Engine::Current().camera.ScreenToWorldPoint(screen);
    BoxCollider2D* box = Physics2D::OverlapPoint(scene);
    if (!box) return Hit::None;
    GameObject* o = box->gameObject;
    if (o->tag == "notedouble") {
        if (auto* d = o->GetComponent<InfoNodeDouble>()) d->PlaySound();
        return Hit::Double;
    }
    if (o->tag == "nodeofc") {
        auto* node = o->GetComponent<InfoNode>();
        if (!node) return Hit::None;
        node->TouchDownNode(scene.y);
        *tile = node;
        return Hit::Tile;
    }
    if (o->tag == "goldwin") {
        if (auto* gold = o->GetComponent<InfoGoldWinDown>()) gold->CollGold();
        return Hit::Gold;
    }
    return Hit::None;
}

bool PlayManager::TakesTouches() {
    return isActiveTouch && Input::AppFocused() && !(SpawnNode::instance && SpawnNode::instance->isPause);
}

void PlayManager::LiftAll() {
    // Taken out first: a tile's release may reach the lists again.
    std::vector<infoTouch> held;
    held.swap(lstTouches);
    lstTouchOther.clear();
    for (const infoTouch& r : held)
        if (r.Node) r.Node->TouchUpNode();
    if (NodeTouch && Input::GetMouseButton(0)) NodeTouch->TouchUpNode();
}

void PlayManager::StartScroll() {
    if (SpawnNode::instance) SpawnNode::instance->GoOnByTouch();
}

void PlayManager::Update() {
    if (!TakesTouches()) return;
    // Fingers: a touch screen's, and on every platform the synthetic ones (the keyboard's lanes, the bot's). On the
    // desktop the backend reports no touches of its own, so the mouse below is the hand.
    for (int i = 0; i < Input::touchCount(); ++i) {
        const Touch touch = Input::GetTouch(i);
        if (touch.phase == TouchPhase::Began) {
            InfoNode* tile = nullptr;
            switch (HitTest(touch.position, &tile)) {
                case Hit::Double:
                    lstTouchOther.emplace_back(touch.fingerId);
                    StartScroll();
                    break;
                case Hit::Tile:
                    lstTouches.emplace_back(touch.fingerId, tile);
                    StartScroll();
                    break;
                case Hit::Gold: lstTouchOther.emplace_back(touch.fingerId); break;
                case Hit::None: break;
            }
        } else if (touch.phase == TouchPhase::Ended) {
            auto it = std::find_if(lstTouches.begin(), lstTouches.end(), [&](const infoTouch& r) { return r.idTouch == touch.fingerId; });
            if (it != lstTouches.end()) {
                InfoNode* node = it->Node;
                lstTouches.erase(it);
                if (node) node->TouchUpNode();
            }
            auto other = std::find_if(lstTouchOther.begin(), lstTouchOther.end(), [&](const infoTouchOther& r) { return r.idTouch == touch.fingerId; });
            if (other != lstTouchOther.end()) lstTouchOther.erase(other);
        }
    }
    if (Input::platform() == RuntimePlatform::Android) return;
    if (Input::GetMouseButtonDown(0)) {
        InfoNode* tile = nullptr;
        switch (HitTest(Input::mousePosition(), &tile)) {
            case Hit::Double: StartScroll(); break;
            case Hit::Tile:
                NodeTouch = tile;
                StartScroll();
                break;
            default: break;
        }
    } else if (Input::GetMouseButtonUp(0) && NodeTouch) {
        NodeTouch->TouchUpNode();
    }
}

}  // namespace kf
