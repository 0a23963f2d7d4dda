// The keyboard's lanes: two keys for each of the four lanes (D F J K and the arrows unless the player changed them),
// kept with the progress. A key press lays a finger on the lowest untouched tile of its lane, through the touch path
// a hand takes, held while the key is held.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Input.h"

namespace kf {

class ProgressStore;

// Which keys play which lane: [lane][set], lanes left to right, set 0 the letters and set 1 the arrows by default.
struct LaneKeys {
    static constexpr int kLanes = 4;
    static constexpr int kSets = 2;
    std::array<std::array<Key, kSets>, kLanes> keys{};

    [[nodiscard]] static LaneKeys Defaults();
    // The lane a key plays, or -1.
    [[nodiscard]] int LaneOf(Key k) const;
    [[nodiscard]] Key Get(int lane, int set) const { return keys[static_cast<size_t>(lane)][static_cast<size_t>(set)]; }
    // Gives the slot the key; the slot that held it already takes this slot's old key (a swap), so no key plays two
    // lanes. False, changing nothing, for a key that cannot play a lane or a slot that does not exist.
    bool Set(int lane, int set, Key k);
    // Escape, Back, Space and Return keep their meaning on every screen, and F10 and F11 are the desktop's menu and
    // full-screen keys, so they play no lane.
    [[nodiscard]] static bool Bindable(Key k);
    // A key as the game shows it: the arrows as arrows, other keys by name ("?" for a code that is no key).
    [[nodiscard]] static std::string ShownName(int32_t code);
    // Why a key plays no lane, as the keys panel says it; empty for a key that can.
    [[nodiscard]] static std::string Refusal(Key k);
    // The progress key of one slot: KEY_LANE<lane>_KEY<set>.
    [[nodiscard]] static std::string StoreKey(int lane, int set);
    // The stored keys. Nothing stored reads as the defaults; a stored set that is not eight different keys that can
    // play a lane reads as the defaults too, with one log line that says why.
    [[nodiscard]] static LaneKeys Load(ProgressStore& store);
    // All eight slots in one batch, so a stored set is never half old and half new.
    void Save(ProgressStore& store) const;
    bool operator==(const LaneKeys&) const = default;
};

class KeyboardLanes : public Component, public Singleton<KeyboardLanes> {
public:
    LaneKeys keys = LaneKeys::Defaults();

    // The player's new keys: used from the next press on, and stored.
    void SetKeys(const LaneKeys& newKeys);
    // Called at the start of every frame (an engine input source): lays and lifts the keys' fingers.
    void Feed(InputState& input);
    // Finger ids of the keyboard, far from the backend's and the script's.
    static constexpr int kFirstFinger = 1 << 20;

protected:
    void Awake() override;

private:
    struct Finger {
        int id;
        Key key;
        uint64_t frame;   // the frame it went down
    };
    struct Target {
        float bottom;     // scene units
        Vector2 point;    // where the finger goes, scene units
        const void* tile; // the tile or second tile it lands on
    };
    // The lowest untouched tile of the lane on screen that no other key took this frame.
    [[nodiscard]] std::optional<Target> LowestInLane(int lane, const std::vector<const void*>& taken) const;
    std::vector<Finger> fingers_;
    int nextFinger_ = kFirstFinger;
};

}  // namespace kf
