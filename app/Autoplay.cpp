// The bot reads the field each frame and presses what a perfect player would press.
#include "app/Autoplay.h"

#include <algorithm>

#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "gameplay/InfoNodeDouble.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "outcome/GoldWinDown.h"
#include "outcome/InfoGoldWinDown.h"
#include "platform/Engine.h"
#include "platform/Physics2D.h"
#include "platform/UI.h"

namespace kf {

AutoplayBot::AutoplayBot(Engine& engine) : engine_(engine) {}

namespace {
// WorldPosition().y, with the same steps: a level that does not turn keeps y apart from x, so y alone is carried
// up; a turning level needs the whole point.
float SceneY(const GameObject& o) {
    float y = o.localPosition.y;
    for (const GameObject* p = o.Parent(); p; p = p->Parent()) {
        if (!(p->localRotation == 0)) return o.WorldPosition().y;
        y = y * p->localScale.y + p->localPosition.y;
    }
    return y;
}

// LossyScale().y: the product of the scales' y, in the same order.
float SceneScaleY(const GameObject& o) {
    float s = o.localScale.y;
    for (const GameObject* p = o.Parent(); p; p = p->Parent()) s = s * p->localScale.y;
    return s;
}
}  // namespace

Vector2 AutoplayBot::ScreenPoint(const InfoNode& node, float dx) const {
    // A little above the tile's bottom edge, inside its picture and its collider.
    const float up = std::min(40.f, static_cast<float>(node.sizeN) / 4.f);
    return engine_.camera.WorldToScreenPoint(node.gameObject->TransformPoint({dx, up}));
}

void AutoplayBot::DueTiles() {
    std::vector<InfoNode*>& due = due_;
    std::vector<Waiting>& waiting = waiting_;
    due.clear();
    waiting.clear();
    SpawnNode* field = SpawnNode::instance;
    if (!field || !PlayManager::TakesTouches()) return;
    const float bottom = engine_.camera.position.y - engine_.camera.orthographicSize;
    const float top = engine_.camera.position.y + engine_.camera.orthographicSize;
    const float unit = static_cast<float>(field->sizeNode) * (GamePlayManager::instance ? GamePlayManager::instance->xScaleUI : 1.f);
    // Each tile's scene height is taken once: nothing moves while the bot reads the field.
    for (InfoNode* node : field->lstNotesPool) {
        if (!node->gameObject->ActiveInHierarchy() || node->isTouchDown) continue;
        const float y = SceneY(*node->gameObject);
        if (y >= top) continue;
        const float height = static_cast<float>(node->sizeN) * SceneScaleY(*node->gameObject);
        if (y + height <= bottom) continue;
        waiting.push_back({y, node});
    }
    std::sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) { return a.y < b.y; });
    for (const Waiting& w : waiting) {
        // While the field stands still (after a continue) the lowest tile is touched wherever it waits.
        if (w.y <= bottom + 1.25f * unit || (!field->isRunNotes && due.empty())) due.push_back(w.node);
    }
}

bool AutoplayBot::FeedGoldRain(InputState& input) {
    GoldWinDown* rain = GoldWinDown::instance;
    if (!rain || !rain->gameObject->ActiveInHierarchy()) {
        for (int id : goldFingers_) input.TouchUp(id);
        goldFingers_.clear();
        return false;
    }
    const bool touch = input.platform == RuntimePlatform::Android;
    for (int id : goldFingers_) input.TouchUp(id);
    goldFingers_.clear();
    if (!touch && input.mouseHeld) {
        input.MouseUp(input.mousePosition);
        return true;
    }
    // Only notes that show (the rain is faded in) and still answer, once they are well inside the screen.
    if (!PlayManager::TakesTouches() || !rain->cgNodeGold || rain->cgNodeGold->alpha <= 0) return true;
    const float bottom = engine_.camera.position.y - engine_.camera.orthographicSize;
    const float height = 2 * engine_.camera.orthographicSize;
    std::vector<std::pair<float, Vector2>> due;
    for (InfoGoldWinDown* note : rain->lstGold) {
        if (!note->gameObject->ActiveInHierarchy() || note->IsCollected()) continue;
        auto* box = note->gameObject->GetComponent<BoxCollider2D>();
        if (!box || !box->Live()) continue;
        const Rect b = box->SceneBounds();
        const Vector2 centre{b.x + b.w / 2, b.y + b.h / 2};
        if (centre.y < bottom + 0.1f * height || centre.y > bottom + 0.7f * height) continue;
        due.emplace_back(centre.y, engine_.camera.WorldToScreenPoint(centre));
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (due.empty()) return true;
    if (!touch) {
        input.MouseDown(due.front().second);
        return true;
    }
    for (size_t i = 0; i < due.size() && i < 4; ++i) {
        const int id = nextFinger_++;
        input.TouchDown(id, due[i].second);
        goldFingers_.push_back(id);
    }
    return true;
}

void AutoplayBot::Feed(InputState& input) {
    if (!enabled) return;
    if (FeedGoldRain(input)) return;
    DueTiles();
    if (input.platform == RuntimePlatform::Android) FeedTouches(input, due_);
    else FeedMouse(input, due_);
}

void AutoplayBot::FeedTouches(InputState& input, const std::vector<InfoNode*>& due) {
    // Lift the fingers whose work is done: taps after one frame, holds when the bar is full or the tile gone.
    // By finger id, oldest first (ids only grow, so appending keeps the order).
    size_t kept = 0;
    for (size_t i = 0; i < fingers_.size(); ++i) {
        const Finger& f = fingers_[i];
        const bool done = !f.hold || !f.node->IsHolding() || !PlayManager::TakesTouches();
        if (done) input.TouchUp(f.id);
        else fingers_[kept++] = f;
    }
    fingers_.resize(kept);
    for (InfoNode* node : due) {
        const int id = nextFinger_++;
        input.TouchDown(id, ScreenPoint(*node, 0));
        fingers_.push_back({id, node, node->isLongNote});
        if (node->isDouble && node->nodeDouble) {
            const int second = nextFinger_++;
            input.TouchDown(second, ScreenPoint(*node, node->nodeDouble->gameObject->localPosition.x));
            fingers_.push_back({second, node, false});
        }
    }
}

void AutoplayBot::FeedMouse(InputState& input, const std::vector<InfoNode*>& due) {
    // One press at a time: down on one frame, up on the next; a long tile keeps the button down until its bar is full.
    if (input.mouseHeld) {
        if (mouseHold_ && mouseNode_ && mouseNode_->IsHolding() && PlayManager::TakesTouches()) return;
        input.MouseUp(input.mousePosition);
        mouseHold_ = false;
        return;
    }
    if (pendingDouble_ && pendingDouble_->isDouble && PlayManager::TakesTouches()) {
        input.MouseDown(ScreenPoint(*pendingDouble_, pendingDouble_->nodeDouble->gameObject->localPosition.x));
        pendingDouble_ = nullptr;
        return;
    }
    pendingDouble_ = nullptr;
    if (due.empty()) return;
    InfoNode* node = due.front();
    input.MouseDown(ScreenPoint(*node, 0));
    mouseNode_ = node;
    mouseHold_ = node->isLongNote;
    if (node->isDouble && node->nodeDouble) pendingDouble_ = node;
}

}  // namespace kf
