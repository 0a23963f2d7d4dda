// The bonus gold rain after a first three-star win: a banner, then fifteen lines of gold notes fall through the
// play area in 6 s; each touched note counts one gold, which the results add to the gold of the game.
#pragma once
#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class CanvasGroup;
class GameObject;
class InfoGoldWinDown;
class Label;
class NotiEffect;

class GoldWinDown : public Component, public Singleton<GoldWinDown> {
public:
    // --- designer-set ---
    CanvasGroup* cgNodeGold = nullptr;   // over the whole rain
    // The line template: makes one line (four child notes, each an InfoGoldWinDown with a "goldwin" touch area)
    // under `parent`, placed one tile unit above the lines made before it.
    std::function<GameObject*(GameObject* parent)> LineGoldPrefab;
    NotiEffect* BonusMode = nullptr;
    Label* txtGoldTaped = nullptr;

    std::vector<InfoGoldWinDown*> lstGold;
    int iNumLine = 15;
    int yPosEnd = 0;
    int sizeNote = 0;
    bool isSetup = false;
    int iGoldCount = 0;

    static constexpr float kBannerWait = 1.f;
    static constexpr float kFallSeconds = 6.f;

    void UpGoldTaped();
    // The rain stands while the game is paused: its banner's wait, the notes' reset and the fall.
    void SetPause(bool paused);
    // The rain is on: from the banner to the fall's end.
    [[nodiscard]] bool IsRaining() const;

protected:
    void OnEnable() override;

private:
    Routine CreateLines();
    Tween fall_;
    Routine RainSequence();
};

}  // namespace kf
