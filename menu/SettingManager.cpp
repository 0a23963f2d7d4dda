// The switches act on the music and effect sources at once; the links go through GameManager; the lane keys are the
// keyboard lanes' own, changed here and stored by them.
#include "menu/SettingManager.h"

#include "gameplay/KeyboardLanes.h"
#include "menu/GameManager.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/UI.h"
#include "shell/MusicManager.h"
#include "shell/SfxManager.h"

namespace kf {

namespace {
// Runs the settings page: each button clicks, acts on its manager if there is one, and updates
// what the page shows. Changing a lane key spans several frames: KeySlot records the waiting slot,
// Update takes the next fitting key, and StopWaiting ends the wait. The shared state is
// waitingSlot_, where -1 means no wait. The keys themselves stay with KeyboardLanes and are read
// afresh for each redraw.
void Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
}

// Returns a copy, so an edit takes effect only once it is handed to SetKeys.
LaneKeys CurrentKeys() { return KeyboardLanes::instance ? KeyboardLanes::instance->keys : LaneKeys::Defaults(); }
}  // namespace

void SettingManager::Button_Music() {
    Click();
    isOnMusic = !isOnMusic;
    if (MusicManager::instance) MusicManager::instance->VolumeMute(!isOnMusic);
    if (ButtonMusic) ButtonMusic->sprite = isOnMusic ? ButtonOn : ButtonOff;
}

void SettingManager::Button_SFX() {
    // The click is heard before the switch, so turning effects off still answers the tap.
    Click();
    if (SfxManager::instance) SfxManager::instance->SFXSettingClick();
    // Read after the call above, so the face shows the state SfxManager ended up with; the page
    // keeps no copy of it.
    if (ButtonSFX) ButtonSFX->sprite = SfxManager::isOn ? ButtonOn : ButtonOff;
}

void SettingManager::Button_Vibation() {}

void SettingManager::Button_Rate() {
    Click();
    if (GameManager::instance) GameManager::instance->RateClick();
}

void SettingManager::Button_Privacy() {
    Click();
    if (GameManager::instance) GameManager::instance->PolicyClick();
}

std::string SettingManager::ShownName(int32_t code) { return LaneKeys::ShownName(code); }

void SettingManager::ShowKeys() {
    const LaneKeys keys = CurrentKeys();
    std::string line;
    for (int set = 0; set < LaneKeys::kSets; ++set) {
        if (set > 0) line += " or ";
        for (int lane = 0; lane < LaneKeys::kLanes; ++lane) {
            if (lane > 0) line += ' ';
            line += ShownName(static_cast<int32_t>(keys.Get(lane, set)));
        }
    }
    if (txtKeys) txtKeys->SetText(line + " play the four lanes");
    for (int lane = 0; lane < LaneKeys::kLanes; ++lane)
        for (int set = 0; set < LaneKeys::kSets; ++set) {
            const auto slot = static_cast<size_t>(lane * LaneKeys::kSets + set);
            const bool waiting = waitingSlot_ == static_cast<int>(slot);
            if (slot < lstKeySlots.size() && lstKeySlots[slot])
                lstKeySlots[slot]->SetText(waiting ? "..." : ShownName(static_cast<int32_t>(keys.Get(lane, set))));
            if (slot < lstKeySlotFaces.size() && lstKeySlotFaces[slot])
                lstKeySlotFaces[slot]->color = waiting ? Color::Hex(0xffd34d) : Color::White();
        }
    if (!txtKeysPrompt) return;
    if (waitingSlot_ < 0) txtKeysPrompt->SetText("Tap a key to change it");
    else if (!refusal_.empty()) txtKeysPrompt->SetText(refusal_ + ": try another key");
    else txtKeysPrompt->SetText("Press a key for lane " + std::to_string(waitingSlot_ / LaneKeys::kSets + 1) + " (Escape cancels)");
}

void SettingManager::OnEnable() { ShowKeys(); }

void SettingManager::OnDisable() {
    // Drops a pending wait, so no key is captured when the page comes back; OnEnable redraws it
    // then.
    waitingSlot_ = -1;
    if (PanelKeys) PanelKeys->SetActive(false);
}

void SettingManager::Button_Keys() {
    Click();
    waitingSlot_ = -1;
    if (PanelKeys) PanelKeys->SetActive(true);
    ShowKeys();
}

void SettingManager::ButtonCloseKeys() {
    Click();
    waitingSlot_ = -1;
    if (PanelKeys) PanelKeys->SetActive(false);
    ShowKeys();
}

void SettingManager::KeySlot(int lane, int set) {
    if (lane < 0 || lane >= LaneKeys::kLanes || set < 0 || set >= LaneKeys::kSets) return;
    Click();
    waitingSlot_ = lane * LaneKeys::kSets + set;
    refusal_.clear();
    ShowKeys();
}

void SettingManager::ButtonResetKeys() {
    Click();
    waitingSlot_ = -1;
    if (KeyboardLanes::instance) KeyboardLanes::instance->SetKeys(LaneKeys::Defaults());
    ShowKeys();
}

void SettingManager::StopWaiting() {
    waitingSlot_ = -1;
    refusal_.clear();
    ShowKeys();
}

void SettingManager::Update() {
    if (waitingSlot_ < 0) return;
    // Escape (or a phone's back) cancels; the press is used up here, so it closes nothing else.
    const bool escape = Input::TakeKeyDown(Key::Escape);
    const bool back = Input::TakeKeyDown(Key::Back);
    if (escape || back) {
        StopWaiting();
        return;
    }
    Key refused = Key::None;
    for (Key k : Input::KeysDown()) {
        if (!LaneKeys::Bindable(k)) {   // the slot goes on waiting, and the panel says why
            refused = k;
            continue;
        }
        LaneKeys keys = CurrentKeys();
        keys.Set(waitingSlot_ / LaneKeys::kSets, waitingSlot_ % LaneKeys::kSets, k);
        if (KeyboardLanes::instance) KeyboardLanes::instance->SetKeys(keys);
        (void)Input::TakeKeyDown(k);
        Click();
        StopWaiting();
        return;
    }
    // Used up, so the press meant for the slot presses nothing else (Enter on the focused slot would start the
    // wait again and lose the line).
    if (refused != Key::None && Input::TakeKeyDown(refused)) {
        refusal_ = LaneKeys::Refusal(refused);
        ShowKeys();
    }
}

}  // namespace kf
