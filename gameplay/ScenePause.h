// The pause of a song. The play screen's pause button, Escape and Back, the app leaving (or, on the desktop, its
// window losing the focus) and a full-screen ad over it stand the song still: the field, its tiles' delayed notes
// and holds, the endless restart's waits and the win's delay; a count-down is cut and starts again on resume. The
// panel says "Paused" with the song's name; Resume counts 3, 2, 1 and the field goes on where it stood; Home leaves
// the song for the menu without results.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Sprites.h"

namespace kf {

class GameObject;
class Image;
class Label;

class ScenePause : public Component, public Singleton<ScenePause> {
public:
    // Designer-set.
    GameObject* PausePanel = nullptr;    // the panel over its dimmed backdrop
    Label* txtNamesong = nullptr;
    GameObject* ButtonPause = nullptr;   // the play screen's pause button, shown while a song is in progress
    GameObject* ButtonPauseHome = nullptr;   // hidden while the gold rain pauses: the win is already the results'
    Image* imgCount = nullptr;           // the count back in
    std::vector<Sprite> lstCount;        // the count-down's pictures, by number (0 is the start's "go")
    float timeCount = 0.5f;              // seconds each of 3, 2, 1 stays

    // The song stands: the panel is up, or the count back in runs.
    bool isPause = false;

    // A song is being played: its count-down, the field running or waiting for the touch after a continue, the
    // endless restart's wait, the gold rain after a win. Not the mode choice, the lose sequence, the continue offer
    // or the results.
    [[nodiscard]] static bool IsSongInProgress();
    [[nodiscard]] bool IsCountingBackIn() const { return countBack_ != 0; }
    // A press at this screen point goes to the pause button, not to a tile under it.
    [[nodiscard]] static bool TakesPressAt(Vector2 screen);

    // Stands the song still and opens the panel; nothing when no song is in progress. While the count back in
    // runs, the count stops and the panel comes back.
    void Pause();
    void ButtonPause_Click();
    void ButtonResume_Click();
    void ButtonPauseHome_Click();

protected:
    void Update() override;
    void OnApplicationFocus(bool focus) override;
    void OnDisable() override;

private:
    [[nodiscard]] static bool IsGoldRaining();
    void Hold(bool hold);
    void ShowPanel();
    void StopCountBack();
    Routine CountBackIn();
    bool held_ = false;
    bool countDownCut_ = false;   // the pause cut the start's count-down: it starts again on resume
    RoutineId countBack_ = 0;
};

}  // namespace kf
