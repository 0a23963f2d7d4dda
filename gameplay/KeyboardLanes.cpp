// Lane keys to fingers, and the lane keys' storage.
#include "gameplay/KeyboardLanes.h"

#include <algorithm>
#include <cmath>

#include "gameplay/InfoNode.h"
#include "gameplay/InfoNodeDouble.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/Physics2D.h"
#include "platform/ProgressStore.h"
#include "platform/Time.h"

namespace kf {

// Maps keys to lanes and turns a press into a finger on a tile. LaneKeys holds the bindings,
// refuses keys that have another use and reads or writes the set through ProgressStore;
// KeyboardLanes loads it in Awake. Feed first lifts the fingers whose keys are up, then finds the
// lane of each newly pressed key, asks LowestInLane for a tile there and puts a touch on it. The
// fingers_ list links a held key to its touch from one frame to the next.
LaneKeys LaneKeys::Defaults() {
    LaneKeys d;
    d.keys = {{{Key::D, Key::Left}, {Key::F, Key::Down}, {Key::J, Key::Up}, {Key::K, Key::Right}}};
    return d;
}

int LaneKeys::LaneOf(Key k) const {
    if (k == Key::None) return -1;
    for (int lane = 0; lane < kLanes; ++lane)
        for (Key held : keys[static_cast<size_t>(lane)])
            if (held == k) return lane;
    return -1;
}

bool LaneKeys::Bindable(Key k) { return k != Key::None && Refusal(k).empty(); }

std::string LaneKeys::ShownName(int32_t code) {
    const std::optional<Key> key = KeyFromCode(code);
    if (!key) return "?";
    switch (*key) {
        case Key::Left: return "\xE2\x86\x90";    // the arrows' own glyphs
        case Key::Down: return "\xE2\x86\x93";
        case Key::Up: return "\xE2\x86\x91";
        case Key::Right: return "\xE2\x86\x92";
        default: return std::string(KeyName(*key));
    }
}

// Bindable is derived from this text, so a case added here also bars the key from Set and makes a
// stored set that uses it invalid.
std::string LaneKeys::Refusal(Key k) {
    switch (k) {
        case Key::Escape:
        case Key::Back: return "Escape goes back";
        case Key::Space:
        case Key::Return: return std::string(KeyName(k)) + " presses buttons";
        case Key::F10: return "F10 opens the menu";
        case Key::F11: return "F11 is full screen";
        default: return {};
    }
}

bool LaneKeys::Set(int lane, int set, Key k) {
    if (lane < 0 || lane >= kLanes || set < 0 || set >= kSets || !Bindable(k)) return false;
    Key& slot = keys[static_cast<size_t>(lane)][static_cast<size_t>(set)];
    // The swap has to read the slot's old key before it is overwritten. From the defaults, giving
    // lane 0's first slot J puts D into lane 2's first slot.
    for (auto& laneKeys : keys)
        for (Key& other : laneKeys)
            if (&other != &slot && other == k) other = slot;
    slot = k;
    return true;
}

std::string LaneKeys::StoreKey(int lane, int set) {
    return "KEY_LANE" + std::to_string(lane) + "_KEY" + std::to_string(set);
}

LaneKeys LaneKeys::Load(ProgressStore& store) {
    LaneKeys out;
    bool anyStored = false;
    std::string why;
    for (int lane = 0; lane < kLanes; ++lane)
        for (int set = 0; set < kSets; ++set) {
            const std::string name = StoreKey(lane, set);
            const int32_t code = store.GetInt(name);
            anyStored = anyStored || code != 0;
            const std::optional<Key> key = KeyFromCode(code);
            // Only the first fault is kept, but the loop goes on reading so that anyStored covers
            // every slot.
            if (!why.empty()) continue;
            if (!key) {
                why = name + " holds " + std::to_string(code) + ", which is no key";
            } else if (!Bindable(*key)) {
                // `out` holds just the slots accepted so far, so LaneOf finds a key that an
                // earlier slot already has. The message counts lanes from 1, while the stored
                // names count from 0.
                why = name + " holds " + std::string(KeyName(*key)) + ", which cannot play a lane";
            } else if (const int other = out.LaneOf(*key); other >= 0) {
                why = name + " holds " + std::string(KeyName(*key)) + ", which lane " + std::to_string(other + 1) + " has already";
            } else {
                out.keys[static_cast<size_t>(lane)][static_cast<size_t>(set)] = *key;
            }
        }
    // Tested before `why`, so that a store without lane keys gives the defaults with no warning.
    if (!anyStored) return Defaults();
    if (!why.empty()) {
        Log::Warn("keyboard: the stored lane keys are not valid (" + why + "); the default keys D F J K and the arrows are used");
        return Defaults();
    }
    return out;
}

void LaneKeys::Save(ProgressStore& store) const {
    ProgressStore::Batch batch(store);
    for (int lane = 0; lane < kLanes; ++lane)
        for (int set = 0; set < kSets; ++set) store.SetInt(StoreKey(lane, set), static_cast<int32_t>(Get(lane, set)));
}

void KeyboardLanes::Awake() { keys = LaneKeys::Load(Engine::Current().store); }

void KeyboardLanes::SetKeys(const LaneKeys& newKeys) {
    keys = newKeys;
    keys.Save(Engine::Current().store);
}

std::optional<KeyboardLanes::Target> KeyboardLanes::LowestInLane(int lane, const std::vector<const void*>& taken) const {
    SpawnNode* field = SpawnNode::instance;
    if (!field) return std::nullopt;
    const Camera& camera = Engine::Current().camera;
    const float screenBottom = camera.position.y - camera.orthographicSize;
    const float screenTop = camera.position.y + camera.orthographicSize;
    // Picks the nearest lane centre: with centres at -270, -90, 90 and 270, an x of 100 is lane 2.
    // A tie goes to the lower lane number.
    auto laneOf = [field](float x) {
        int best = 0;
        for (int l = 1; l < LaneKeys::kLanes; ++l)
            if (std::abs(x - static_cast<float>(field->arrPosX[static_cast<size_t>(l)])) <
                std::abs(x - static_cast<float>(field->arrPosX[static_cast<size_t>(best)])))
                best = l;
        return best;
    };
    std::optional<Target> best;
    // A tile (or second tile) `dx` UI units right of the tile's line. The finger goes a little above its bottom
    // edge, as a hand's would, or a little above the screen's bottom while the tile's bottom is below it; a tile
    // whose shown part is too thin for that waits.
    auto consider = [&](InfoNode& node, float dx, const void* tile) {
        // A touch laid this frame has not marked its tile yet, so the tiles already taken are
        // passed in and skipped.
        if (std::find(taken.begin(), taken.end(), tile) != taken.end()) return;
        const float scale = node.gameObject->LossyScale().y;
        const Vector2 base = node.gameObject->TransformPoint({dx, 0});
        const float bottom = base.y;
        const float top = bottom + static_cast<float>(node.sizeN) * scale;
        // A quarter of the tile's height, at most 40: a height of 120 gives 30, one of 480 gives
        // 40.
        const float up = std::min(40.f, static_cast<float>(node.sizeN) / 4.f) * scale;
        const float y = std::max(bottom, screenBottom) + up;
        // Half of `up` must stay free above the finger. At scale 1, with the screen's bottom at
        // -640 and `up` 40, a tile hanging below the screen gets its finger at -600 and is skipped
        // unless its top is above -580.
        if (y + up / 2 >= std::min(top, screenTop)) return;
        if (!best || bottom < best->bottom) best = Target{bottom, {base.x, y}, tile};
    };
    for (InfoNode* node : field->lstNotesPool) {
        if (!node->gameObject->ActiveInHierarchy() || !node->boxColl || !node->boxColl->Live()) continue;
        // The two halves of a double are tested apart, each with its own lane and touched flag, so
        // the second can still be found after the first was played.
        if (!node->isTouchDown && laneOf(node->gameObject->localPosition.x) == lane) consider(*node, 0, node);
        InfoNodeDouble* second = node->isDouble ? node->nodeDouble : nullptr;
        if (second && second->gameObject->ActiveInHierarchy() && !second->isTouched &&
            laneOf(node->gameObject->localPosition.x + second->gameObject->localPosition.x) == lane)
            consider(*node, second->gameObject->localPosition.x, second);
    }
    return best;
}

void KeyboardLanes::Feed(InputState& input) {
    // A finger lifts once its key is up, and never on the frame it went down, so the game sees every press.
    const uint64_t frame = Time::frameCount();
    // Lifting comes before the test for a running field, so a key released after play has stopped
    // still ends its touch.
    std::erase_if(fingers_, [&](const Finger& f) {
        if (input.keysHeld.count(f.key) || f.frame == frame) return false;
        input.TouchUp(f.id);
        return true;
    });
    SpawnNode* field = SpawnNode::instance;
    if (!PlayManager::TakesTouches() || !field || !field->gameObject->ActiveInHierarchy()) return;
    std::vector<const void*> taken;
    const Camera& camera = Engine::Current().camera;
    for (Key key : input.keysDown) {
        const int lane = keys.LaneOf(key);
        if (lane < 0) continue;
        const std::optional<Target> target = LowestInLane(lane, taken);
        if (!target) continue;   // nothing of that lane on screen: the press touches nothing
        // Makes two keys of one lane pressed in the same frame land on different tiles, lowest
        // first.
        taken.push_back(target->tile);
        const int id = nextFinger_;
        // Wraps to kFirstFinger, which avoids integer overflow and keeps the ids inside the
        // keyboard's own range.
        nextFinger_ = nextFinger_ == INT32_MAX ? kFirstFinger : nextFinger_ + 1;
        input.TouchDown(id, camera.WorldToScreenPoint(target->point));
        fingers_.push_back({id, key, frame});
    }
}

}  // namespace kf
