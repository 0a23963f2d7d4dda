// The autoplay bot: plays the running game as a perfect player would, through the same touch (or mouse) input a
// player's hand gives: each tile touched as it reaches the lower rows, long tiles held until their bar is full, both
// tiles of a double touched; during the bonus gold rain it touches the gold notes as they come down.
#pragma once
#include <vector>

#include "platform/Input.h"
#include "platform/Math.h"

namespace kf {

class Engine;
class InfoNode;

class AutoplayBot {
public:
    explicit AutoplayBot(Engine& engine);
    bool enabled = false;
    // Called at the start of every frame (an engine input source).
    void Feed(InputState& input);

private:
    void FeedTouches(InputState& input, const std::vector<InfoNode*>& due);
    void FeedMouse(InputState& input, const std::vector<InfoNode*>& due);
    // The tiles to touch this frame, lowest first, into due_ (its buffers are kept from frame to frame).
    void DueTiles();
    [[nodiscard]] Vector2 ScreenPoint(const InfoNode& node, float dx) const;
    // True while the gold rain is falling; then the bot plays the rain only.
    bool FeedGoldRain(InputState& input);

    Engine& engine_;
    struct Finger {
        int id = 0;
        InfoNode* node = nullptr;
        bool hold = false;   // lifts when the hold ends instead of on the next frame
    };
    std::vector<Finger> fingers_;   // by id; kept from frame to frame, so a tap allocates nothing
    int nextFinger_ = 200;
    InfoNode* mouseNode_ = nullptr;
    bool mouseHold_ = false;
    InfoNode* pendingDouble_ = nullptr;   // with the mouse, the second tile of a double comes next
    std::vector<int> goldFingers_;        // taps on gold notes, lifted on the next frame
    struct Waiting {
        float y = 0;   // scene height of the tile's origin
        InfoNode* node = nullptr;
    };
    std::vector<InfoNode*> due_;
    std::vector<Waiting> waiting_;
};

}  // namespace kf
