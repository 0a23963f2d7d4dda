// The settings page: music and sound-effect switches for this run, a vibration switch that changes nothing (the game
// never vibrates), the store page and privacy policy, and the keyboard's lane keys with their panel for changing them.
#pragma once
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Sprites.h"

namespace kf {

class GameObject;
class Image;
class Label;
struct LaneKeys;

class SettingManager : public Component {
public:
    // --- designer-set ---
    Image* ButtonMusic = nullptr;   // the switches' faces
    Image* ButtonSFX = nullptr;
    Image* ButtonVibra = nullptr;
    Sprite ButtonOn;
    Sprite ButtonOff;
    Label* txtKeys = nullptr;               // the page's line on the keys
    GameObject* PanelKeys = nullptr;        // the keys panel, over the page
    std::vector<Label*> lstKeySlots;        // its slots' captions, lane * 2 + set
    std::vector<Image*> lstKeySlotFaces;    // their faces, lit while the slot waits for a key
    Label* txtKeysPrompt = nullptr;         // what the panel waits for

    bool isOnMusic = true;   // never stored: every run starts with music on

    void Button_Music();
    void Button_SFX();
    void Button_Vibation();
    void Button_Rate();
    void Button_Privacy();
    void Button_Keys();         // opens the keys panel
    void ButtonCloseKeys();
    // The slot waits for the next key pressed: a key that can play a lane takes the slot (swapping with the slot
    // that had it), Escape cancels, and a key that cannot play a lane leaves it waiting with a line that says why.
    void KeySlot(int lane, int set);
    void ButtonResetKeys();
    // A key as the page shows it: the arrows as arrows, other keys by name.
    [[nodiscard]] static std::string ShownName(int32_t key);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void ShowKeys();
    void StopWaiting();
    int waitingSlot_ = -1;
    std::string refusal_;   // why the last key pressed for the waiting slot plays no lane
};

}  // namespace kf
