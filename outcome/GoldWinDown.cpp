// The rain: lines made over frames on the first rain and reused after, the banner, the reset and the fall.
#include "outcome/GoldWinDown.h"

#include <string>

#include "gameplay/GamePlayManager.h"
#include "outcome/InfoGoldWinDown.h"
#include "outcome/NotiEffect.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "shell/SfxManager.h"

namespace kf {

// Activating the object is what starts a rain. The group stays invisible until the notes are
// reset, and the lines are built only the first time.
void GoldWinDown::OnEnable() {
    if (cgNodeGold) cgNodeGold->alpha = 0;
    iGoldCount = 0;
    if (isSetup) {
        StartRoutine(RainSequence());
        return;
    }
    isSetup = true;
    sizeNote = GamePlayManager::instance ? GamePlayManager::instance->sizeNode : 0;
    // With a sizeNode of 300 and 15 lines this is -(300 * 21) = -6300; the fall starts at 3 * 300
    // = 900, so it covers 7200 units.
    yPosEnd = -(sizeNote * (iNumLine + 6));
    lstGold.clear();
    StartRoutine(CreateLines());
}

Routine GoldWinDown::CreateLines() {
    for (int i = 0; i < iNumLine && LineGoldPrefab; ++i) {
        GameObject* line = LineGoldPrefab(gameObject);
        if (!line) break;
        if (line->Parent() != gameObject) line->SetParent(gameObject);
        line->localScale = {1, 1};
        line->name = std::to_string(i);
        line->SetSize({180.f, static_cast<float>(sizeNote)});
        for (size_t j = 0; j < 4 && j < line->ChildCount(); ++j) {
            if (auto* note = line->Child(j)->GetComponent<InfoGoldWinDown>()) lstGold.push_back(note);
            // One note a frame spreads the cost: 15 lines of four notes take 60 frames.
            co_await NextFrame();
        }
    }
    co_await RainSequence();
}

Routine GoldWinDown::RainSequence() {
    if (BonusMode) BonusMode->Play();
    co_await Seconds(kBannerWait);
    if (txtGoldTaped) {
        txtGoldTaped->SetText("");
        txtGoldTaped->gameObject->SetActive(true);
    }
    // The last fall left the object at yPosEnd, so it is lifted back before each rain.
    gameObject->localPosition.y = static_cast<float>(3 * sizeNote);
    for (InfoGoldWinDown* note : lstGold) {
        // Activated before LoadData, which may switch the note off again for this rain; the other
        // order would undo its choice.
        note->gameObject->SetActive(true);
        note->LoadData();
        co_await NextFrame();
    }
    if (cgNodeGold) cgNodeGold->alpha = 1;
    fall_ = Tweens::MoveY(gameObject, static_cast<float>(yPosEnd), kFallSeconds).SetEase(Ease::Linear).OnComplete([this] {
        // The count is handed over before the object goes inactive, which is also what ends
        // IsRaining.
        if (GamePlayManager::instance) GamePlayManager::instance->ShowEndGame_Scene(iGoldCount);
        gameObject->SetActive(false);
        if (txtGoldTaped) txtGoldTaped->gameObject->SetActive(false);
    });
}

bool GoldWinDown::IsRaining() const { return gameObject->ActiveInHierarchy(); }

// The banner's wait and the notes' reset are routines while the fall is a tween, so both have to
// be held.
void GoldWinDown::SetPause(bool paused) {
    HoldRoutines(paused);
    if (paused) fall_.Pause();
    else fall_.Play();
}

void GoldWinDown::UpGoldTaped() {
    if (SfxManager::instance) SfxManager::instance->SFX_NoteCoin();
    ++iGoldCount;
    if (txtGoldTaped) txtGoldTaped->SetText("<sprite=0> +" + std::to_string(iGoldCount));
}

}  // namespace kf
