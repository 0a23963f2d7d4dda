// The switches act on the music and effect sources at once; the links go through GameManager.
#include "menu/SettingManager.h"

#include "menu/GameManager.h"
#include "platform/UI.h"
#include "shell/MusicManager.h"
#include "shell/SfxManager.h"

namespace kf {

namespace {
void Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
}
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

}  // namespace kf
